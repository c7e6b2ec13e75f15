#!/bin/bash
# Runs every benchmark of bench/ one after the other and prints one table:
# the benchmark (and its case), the ratio it printed against the baseline it
# runs beside, and that baseline with the direction of the ratio.
#
#   bench/run-all.sh [-b build tree] [-p previous ratios] [benchmark ...]
#
# Run as root from anywhere: each benchmark moves itself into private
# namespaces and starts the peers it needs there (dnsmasq, slapd, the Samba
# DC, the MIT KDC, chronyd, the stand-in collectors), as it does when run by
# hand. The build tree defaults to build-rel/ beside this script's folder
# (a release build with -DJUVO_BUILD_TESTS=ON, so that the stand-ins are
# built too); benchmarks missing from it are built first. Without names every
# benchmark runs; with names only those (for example "nss_bench lumo2_bench").
# Each one's output is kept in <build tree>/bench-logs/<name>.out. A
# benchmark that ends with a non-zero status, or prints no ratio, gets the
# row "failed" and makes the script end with status 1.
#
# Every benchmark runs on a private host of its own (bench/private_host.cpp),
# so the machine's fixed paths (scripts/fixed-paths.txt) stay as they were:
# the script lists them before the first benchmark and after the last
# (scripts/host-paths.sh), and a run that changed any of them names each one
# and ends with status 1.
#
# The table is also written, tab-separated, to <build tree>/bench-logs/ratios.tsv.
# Given such a file of an earlier run with -p, each row shows that run's
# ratio for the same benchmark and case beside today's ("-" where the
# earlier run has none), so that a path that slowed down stands out.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-rel
previous=""
while [ $# -gt 0 ]; do
  case $1 in
    -b) build=$(cd "$2" && pwd) || exit 2; shift 2 ;;
    -p) previous=$2
        [ -r "$previous" ] || { echo "run-all.sh: cannot read the previous ratios $previous" >&2; exit 2; }
        shift 2 ;;
    *) break ;;
  esac
done
all=(nss_bench dclocator_bench ldapbind_bench adobject_bench lumo2_bench tolvek_bench resolver_bench
  evquill_bench keytab_bench kdc_locator_bench sasl_seal_bench krb5cache_bench adbind_bench dbstore_bench
  objectcache_bench varedar_bench agent_lookup_bench membership_bench gss_context_bench group_bench populate_bench
  smbfile_bench zavschema_bench rpcclient_bench samr_bench override_bench qzreader_bench zonehier_bench samloader_bench
  autoschema_bench agentgroups_bench aduserauth_bench localacct_bench user_lookup_bench kcrypt_bench)
if [ $# -gt 0 ]; then names=("$@"); else names=("${all[@]}"); fi
if [ "$(id -u)" != 0 ]; then
  echo "run-all.sh: the benchmarks need root (private namespaces, peers on port 53, 88, 389)" >&2
  exit 2
fi
logs=$build/bench-logs
mkdir -p "$logs" || exit 2
missing=()
for n in "${names[@]}"; do [ -x "$build/bench/$n" ] || missing+=("$n"); done
if [ ${#missing[@]} -gt 0 ]; then
  cmake --build "$build" -j6 --target "${missing[@]}" >"$logs/build.out" 2>&1 ||
    { echo "run-all.sh: building ${missing[*]} failed; see $logs/build.out" >&2; exit 2; }
fi

# The machine's own fixed paths before the run.
"$root/scripts/host-paths.sh" snapshot "$logs/host-paths-before.txt" ||
  { echo "run-all.sh: cannot list the fixed paths" >&2; exit 2; }

# Rows of one benchmark's output: "case<TAB>ratio<TAB>baseline" lines.
rows() {
  local name=$1 out=$2
  case $name in
    nss_bench)
      awk '/^ratio files\/module:/ {print "\t" $3 "\tglibc files module, files rate / module rate"}' "$out" ;;
    dclocator_bench)
      awk '$1 ~ /^[0-9]+$/ && NF == 4 {print " k=" $1 " (" $2 " s)\t" $4 "\tnet ads lookup, its time / locator time"}' "$out" ;;
    override_bench)
      awk '/^ratio inactive\/active:/ {print "\t" $3 "\tinactive list, its rate / rate with 1,000 entries"}' "$out" ;;
    ldapbind_bench)
      awk '/^ratio \(baseline \/ binding\):/ {print "\t" $5 "\tbare libldap paged loop, its rate / binding rate"}' "$out" ;;
    adobject_bench)
      # Google Benchmark CSV: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
      awk -F, '$1 == "\"BM_Memcpy\"" {base = $3}
               $1 ~ /BM_(Serialize|Deserialize|LazyFind)/ {n[++k] = $1; t[k] = $3; b[k] = $6}
               END {for (i = 1; i <= k; ++i) {gsub(/"|BM_/, "", n[i]);
                      printf " %s (%.0f ns, %.2f GB/s)\t%.1f\tmemcpy of the same bytes, time / memcpy time\n",
                             n[i], t[i], b[i] / 1e9, t[i] / base}}' "$out" ;;
    lumo2_bench)
      awk '$1 ~ /^v[35]$/ && NF >= 5 {r = $NF; sub(/x$/, "", r); c = $1; for (i = 2; i <= NF - 3; ++i) c = c " " $i
                                      print " " c " B\t" r "\tbare socket ping-pong, its rate / rpc rate"}
           $1 == "message" {r = $NF; sub(/x$/, "", r); print " build " $2 " strings\t" r "\treserved vector, its rate / message rate"}' "$out" ;;
    tolvek_bench)
      awk '/^ratio tolvek \/ baseline:/ {print "\t" $5 "\tshell probes with the stock tools, tolvek time / their time"}' "$out" ;;
    resolver_bench)
      awk '/^ +ratio:/ {print "\t" $2 "\tC library getaddrinfo, program rate / its rate"}' "$out" ;;
    evquill_bench)
      awk '/^ratio evquill\/copy:/ {print "\t" $3 "\tplain read-and-write copy, its rate / evquill rate"}' "$out" ;;
    keytab_bench)
      awk '/SPNs x 3 types/ {print " " $1 " SPNs\t" $NF "\tplain krb5_kt_add_entry, writer time / its time"}' "$out" ;;
    kdc_locator_bench)
      awk '/^ratio locator \/ krb5.conf:/ {print "\t" $5 "\tKDC named in krb5.conf, locator rate / its rate"}' "$out" ;;
    sasl_seal_bench)
      awk '/^ratio \(baseline \/ additions\):/ {print "\t" $5 "\tstock libldap with SASL GSSAPI, its rate / additions rate"}' "$out" ;;
    krb5cache_bench)
      awk '/^ratio:/ {print "\t" $2 "\treaddir and lstat of the directory, search time / its time"}' "$out" ;;
    adbind_bench)
      awk '/^ratio ADBinding \/ baseline:/ {print "\t" $5 "\tlibldap with SASL GSSAPI, ADBinding rate / its rate"}' "$out" ;;
    qzreader_bench)
      awk '/^ratio pool \/ bare:/ {print "\t" $5 "\tthe same SELECTs through bare sqlite3, pool time / their time"}' "$out" ;;
    dbstore_bench)
      awk '/^fetch,/ {c = " fetch"} /^store,/ {c = " store"}
           /ratio DBStore \/ bare:/ {print c "\t" $5 "\tbare Berkeley DB calls, DBStore rate / their rate"}' "$out" ;;
    objectcache_bench)
      awk '/slower than in-memory build/ {print " hit\t" $3 "\tin-memory build, its rate / cache rate"}
           /faster than slapd base read/ {print " hit\t" $3 "\tslapd base read, cache rate / its rate"}' "$out" ;;
    varedar_bench)
      awk '/^ratio:/ {print " cached fetch\t" $2 "\tdirectory fetch, cached rate / its rate"}
           /^probe ratio:/ {print " probe\t" $3 "\tfull base read, probe rate / its rate"}
           /^revalidated fetch against full read:/ {print " revalidated fetch\t" $NF "\tfull base read, revalidated rate / its rate"}' "$out" ;;
    agent_lookup_bench)
      awk '/^cold \/ bare/ {for (i = 1; i < NF; ++i) if ($i == "lookup):") print " cold\t" $(i + 1) "\tbare ADBinding search, agent time / its time"}
           /^warm speed-up over cold:/ {print " warm\t" $5 "\tagent cold cache, its time / warm time"}' "$out" ;;
    agentgroups_bench)
      awk '/^cold \/ tokenGroups/ {print " cold\t" $NF "\tone tokenGroups base read, walk time / its time"}
           /^warm \/ tokenGroups/ {print " warm\t" $5 "\tone tokenGroups base read, walk time / its time"}' "$out" ;;
    aduserauth_bench)
      awk '/^agent \/ bare \(time per logon\):/ {print "\t" $7 "\tbare libkrb5 exchanges, logon time / their time"}' "$out" ;;
    gss_context_bench)
      awk '/^ratio GSSKerberos \/ bare:/ {print "\t" $5 "\tbare gss_acquire_cred_from and gss_init_sec_context, context rate / their rate"}' "$out" ;;
    membership_bench)
      awk '/^ratio \(time per fetch/ {for (i = 1; i < NF; ++i) if ($i == "read):") print "\t" $(i + 1) "\tbare libldap tokenGroups read, fetch time / its time"}' "$out" ;;
    group_bench)
      awk '/^ratio \(time of the plain/ {for (i = 1; i < NF; ++i) if ($i == "expansion):") print "\t" $(i + 1) "\tplain ADBinding member read and searches, their time / expansion time"}' "$out" ;;
    populate_bench)
      awk '/^ratio \(time of the population/ {for (i = 1; i < NF; ++i) if ($i == "walk):") print "\t" $(i + 1) "\tlibldap paged search and base reads, population time / their time"}' "$out" ;;
    zavschema_bench)
      awk '/^ratio \(time per lookup of the schema/ {for (i = 1; i < NF; ++i) if ($i == "libldap):") print "\t" $(i + 1) "\tlibldap GSSAPI profile search and base read, schema time / their time"}' "$out" ;;
    autoschema_bench)
      awk '/^ratio \(time per load of the auto zone/ {print " " $(NF - 5) " " $(NF - 4) "\t" $(NF - 3) "\tzone schema loadAttributes of profiles, auto zone time / its time"}' "$out" ;;
    smbfile_bench)
      awk -F': ' '/^SMB 3.0 (signed|encrypted): .*ratio/ {split($1, w, " "); print " " w[3] "\t" $NF "\tsmbclient get, getRemoteFile rate / its rate"}' "$out" ;;
    rpcclient_bench)
      awk -F': ' '/^lookups of .*ratio/ {print "\t" $NF "\trpcclient samlookuprids in one -c list, RPCClient rate / its rate"}' "$out" ;;
    samr_bench)
      awk -F': ' '/^SAMR lookups: .*ratio/ {print "\t" $NF "\trpcclient samlookupnames, SamSession rate / its rate"}' "$out" ;;
    localacct_bench)
      awk '/^ratio reload\/copy:/ {print "\t" $3 "\tplain line copy and rename of passwd and shadow, reload time / its time"}' "$out" ;;
    user_lookup_bench)
      awk '/^warm: helper \/ getpwnam/ {for (i = 1; i < NF; ++i) if ($i == "ratio):") print " warm\t" $(i + 1) "\tglibc getpwnam from a 50-line passwd file, helper time / its time"}
           /^cold: helper \/ bare search \(/ {for (i = 1; i < NF; ++i) if ($i == "ratio):") print " cold\t" $(i + 1) "\tone bare libldap search of the same filter, helper time / its time"}
           /^cold: helper \/ bare search with/ {print " cold, same controls\t" $NF "\tthat search with the binding'"'"'s server controls, helper time / its time"}' "$out" ;;
    kcrypt_bench)
      awk '/ B: helper .* ratio / {base = ($1 == "KCrypt::encrypt") ? "bare krb5_c_encrypt on one context" : "one OpenSSL context keyed once"
                                  print " " $1 " " $2 " B\t" $NF "\t" base ", helper rate / its rate"}' "$out" ;;
    zonehier_bench)
      awk '/^ratio \(time per user of extendObject/ {for (i = 1; i < NF; ++i) if ($i == "searches):") print "\t" $(i + 1) "\tlevel searches through the caching binding, extendObject time / their time"}' "$out" ;;
    samloader_bench)
      awk '/^ratio \(loader \/ bare\):/ {print "\t" $5 "\tsame reads through the caching binding and rows in one transaction, build time / their time"}' "$out" ;;
  esac
}

table=()
status=0
for n in "${names[@]}"; do
  out=$logs/$n.out
  args=()
  case $n in
    adobject_bench) args=(--benchmark_format=csv) ;;
    dclocator_bench) args=("$root") ;;
    adbind_bench) args=(50 "$root") ;;
  esac
  echo "== $n" >&2
  (cd "$root" && "$build/bench/$n" "${args[@]}") >"$out" 2>"$logs/$n.err"
  rc=$?
  found=$(rows "$n" "$out")
  if [ $rc -ne 0 ] || [ -z "$found" ]; then
    table+=("$n"$'\t'"failed (status $rc, see $logs/$n.err)"$'\t'"-")
    status=1
    continue
  fi
  while IFS= read -r line; do table+=("$n$line"); done <<<"$found"
done

# ... and after it: a change fails the run, each path named.
"$root/scripts/host-paths.sh" snapshot "$logs/host-paths-after.txt" ||
  { echo "run-all.sh: cannot list the fixed paths" >&2; exit 2; }
host_rc=0
"$root/scripts/host-paths.sh" compare "$logs/host-paths-before.txt" "$logs/host-paths-after.txt" \
  >"$logs/host-paths.diff" || host_rc=$?

# A row's key: its benchmark and case without the measured figures that some
# cases carry in parentheses (times, rates), and its baseline (one case may
# be measured against two).
key() { printf '%s|%s' "$(sed -e 's/ ([^)]*)//g' -e 's/[[:space:]]*$//' <<<"$1")" "$2"; }

: >"$logs/ratios.tsv"
for row in "${table[@]}"; do printf '%s\n' "$row" >>"$logs/ratios.tsv"; done

if [ -n "$previous" ]; then
  declare -A before=()
  while IFS=$'\t' read -r name ratio base; do
    [ -n "$name" ] && before[$(key "$name" "$base")]=$ratio
  done <"$previous"
  printf '%-50s %-10s %-10s %s\n' benchmark ratio previous baseline
else
  printf '%-50s %-10s %s\n' benchmark ratio baseline
fi
for row in "${table[@]}"; do
  IFS=$'\t' read -r name ratio base <<<"$row"
  if [ -n "$previous" ]; then
    k=$(key "$name" "$base")
    printf '%-50s %-10s %-10s %s\n' "$name" "$ratio" "${before[$k]:--}" "$base"
  else
    printf '%-50s %-10s %s\n' "$name" "$ratio" "$base"
  fi
done
if [ "$host_rc" -ne 0 ]; then
  cat "$logs/host-paths.diff"
  echo "The benchmarks wrote the machine's own fixed paths (listed above): the run fails."
  status=1
fi
exit $status
