# Builds the source tree of the dependency tests in directory $1: names
# with blanks, '$' and '#' that make would misread unquoted, and a system
# header directory.
set -e
rm -rf "$1"
mkdir -p "$1/src/inc" "$1/sys"
cd "$1/src"
{
  echo '#include "inc/my file#1$.h"'
  echo '#include "sp ace.h"'
  echo '#include "a-header-with-a-rather-long-name-to-wrap-the-rule.h"'
  echo '#include <sys#.h>'
  echo 'int main_value;'
} > main.c
echo 'int in_my_file;' > 'inc/my file#1$.h'
echo 'int in_space;' > 'sp ace.h'
echo 'int in_long;' > a-header-with-a-rather-long-name-to-wrap-the-rule.h
echo 'int in_system;' > '../sys/sys#.h'
{
  echo '#include "sp ace.h"'
  echo '#include "gen $#.h"'
} > gen.c
