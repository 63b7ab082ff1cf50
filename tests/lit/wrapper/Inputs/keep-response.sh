#!/bin/sh
# Stand-in tool that logs its arguments and keeps a copy of the response file
# named by its one @argument, which the wrapper removes after the run.
echo "$(basename "$0") $*" >> "$STANDIN_LOG"
cat "${1#@}" > "$RESPONSE_COPY"
