#!/bin/sh
# PERL: is there a perl of version 5.8 or later with the modules needed.
. ./ch_tools.sh

begin_test PERL "Verify perl is present and is a good version"

PERL=""
old_ifs="$IFS"
IFS=:
for dir in $PATH /bin /usr/bin /usr/local/bin /opt/bin /opt/perl/bin /opt/perl5/bin; do
    IFS="$old_ifs"
    [ -n "$dir" ] || continue
    candidate="$dir/perl"
    if [ -f "$candidate" ] && [ -x "$candidate" ] && "$candidate" -e 'use 5.008;' >/dev/null 2>&1; then
        PERL="$candidate"
        break
    fi
done
IFS="$old_ifs"

if [ -z "$PERL" ]; then
    fatal
    comment "Virelant will not function correctly without Perl version 5.8 or higher."
else
    verbose "found Perl: $PERL"
    for module in Text::ParseWords Getopt::Long; do
        if ! "$PERL" -e "use $module;" >/dev/null 2>&1; then
            fatal
            comment "Virelant will not function correctly without Perl module $module"
            break
        fi
    done
fi
end_test
