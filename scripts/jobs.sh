#!/usr/bin/env bash
# Prints how many compile jobs to run at once: one per core, at most one per
# 1.5 GB of available memory (a C++20 unit with Bullet or ImGui headers can
# take a gigabyte), and at most 8. Sourced by the build scripts.
cores="$(nproc 2>/dev/null || echo 2)"
mem_kb="$(awk '/MemAvailable/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)"
by_mem=$(( mem_kb / 1500000 ))
jobs=$cores
if [ "$by_mem" -ge 1 ] && [ "$by_mem" -lt "$jobs" ]; then jobs=$by_mem; fi
if [ "$jobs" -gt 8 ]; then jobs=8; fi
if [ "$jobs" -lt 1 ]; then jobs=1; fi
echo "$jobs"
