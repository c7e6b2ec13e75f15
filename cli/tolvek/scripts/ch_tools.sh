#!/bin/sh
# Shared functions of the check scripts: each prints one line of the
# protocol that tolvek reads from the script's standard output.

begin_test() {
    code="$1"
    shift
    echo "B$code $*"
}

comment() {
    echo "C$*"
}

verbose() {
    echo "V$*"
}

fatal() {
    echo "F"
}

warning() {
    echo "W"
}

note() {
    echo "N"
}

end_test() {
    echo "E"
}

indent() {
    echo "+"
}

undent() {
    echo "-"
}

check_temp_dir() {
    if [ -z "$TOLVEK_TMP_DIR" ]; then
        fatal
        comment "Internal Error. TOLVEK_TMP_DIR is not set"
        end_test
        exit 0
    fi
}
