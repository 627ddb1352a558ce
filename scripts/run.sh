#!/usr/bin/env bash
# Runs the product: the standalone host under Wine. The host does not exist yet.
echo "run.sh: the standalone host is not built yet; nothing to run."
exit 0
