#!/usr/bin/env bash
# The committed course scene files are exactly what make_courses.py writes:
# runs it into a fresh folder and compares each file it writes with the
# committed one. Fails naming the files that differ.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
courses="$root/assets/scenes/courses"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
python3 "$courses/make_courses.py" "$out"
status=0
for f in "$out"/*.json; do
  name="$(basename "$f")"
  if ! cmp -s "$f" "$courses/$name"; then
    echo "assets/scenes/courses/$name differs from what make_courses.py writes (run it and commit the result):"
    diff -u "$courses/$name" "$f" | head -20 || true
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "course files: every one is what make_courses.py writes ($(ls "$out" | wc -l) files)"
exit "$status"
