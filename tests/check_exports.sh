#!/usr/bin/env bash
# The module's dynamic symbol table must hold one defined symbol: mcn_main.
set -euo pipefail
defined=$(nm -D --defined-only "$1" | awk '{print $3}' | grep -v '^$' | sort | tr '\n' ' ')
echo "defined dynamic symbols of $1: $defined"
[ "$defined" = "mcn_main " ]
