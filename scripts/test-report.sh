#!/usr/bin/env bash
# The end of a test run: the entries that passed only on their rerun, the
# time of each phase, the ten slowest entries and the closing count.
#   test-report.sh CTEST-OUTPUT LASTTEST-LOG
set -uo pipefail
out=$1
log=$2

# Every result line of CTest names the entry and its result; a rerun's line
# lacks the "k/N " count in front of "Test #".
python3 - "$out" "$log" "${JUVO_PHASE_FILE:-}" <<'PY'
import re, sys
out, log, phases = sys.argv[1], sys.argv[2], sys.argv[3]
result = re.compile(r'^\s*(\d+/\d+ )?Test\s+#\d+: (.*) \.+\s*(\S.*?)\s+[\d.]+ sec\s*$')
final, reran = {}, []
pending = ''
for line in open(out, errors='replace'):
    # A name holding a line break spreads its result over several lines.
    if pending:
        line = pending + '\\n' + line
        pending = ''
    m = result.match(line)
    if not m:
        if re.match(r'^\s*(\d+/\d+ )?Test\s+#\d+: ', line) and line.count('\\n') < 8:
            pending = line.rstrip('\n')
        continue
    name, status = m.group(2), m.group(3).strip().lstrip('*')
    if m.group(1) is None and name in final and status == 'Passed':
        reran.append(name)
    final[name] = status
print()
print('Passed only on a rerun:')
for name in reran:
    print('  ' + name)
if not reran:
    print('  (none)')

if phases:
    try:
        text = open(phases).read()
    except OSError:
        text = ''
    if text:
        print()
        print('Phase times (wall clock):')
        for line in text.splitlines():
            print('  ' + line)

times = {}
current = None
try:
    for line in open(log, errors='replace'):
        m = re.match(r'^\d+/\d+ Test: (.+)$', line.strip())
        if m:
            current = m.group(1)
            continue
        m = re.match(r'^Test time =\s*([\d.]+) sec', line)
        if m and current:
            times[current] = times.get(current, 0.0) + float(m.group(1))
            current = None
except OSError:
    pass
if times:
    print()
    print('Ten slowest entries (all their runs):')
    for name, t in sorted(times.items(), key=lambda kv: -kv[1])[:10]:
        print('  %8.1f s  %s' % (t, name))

passed = sum(1 for s in final.values() if s == 'Passed')
skipped = sum(1 for s in final.values() if s.startswith('Skipped') or 'Disabled' in s)
failed = len(final) - passed - skipped
print()
print('ctest: %d passed, %d failed, %d skipped' % (passed, failed, skipped))
PY
