#!/usr/bin/env bash
echo "bench: not there yet" >&2
exit 1
