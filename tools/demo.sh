#!/usr/bin/env bash
echo "demo: not there yet (the upload engine is still being built)" >&2
exit 1
