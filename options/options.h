/* Public header of the command-line options library: the generated option
   table and its lookups, the settings record, and the decoding of argument
   vectors.  */
#ifndef TAV_OPTIONS_OPTIONS_H
#define TAV_OPTIONS_OPTIONS_H

#include "options/option-table.h"
#include "options/decode.h"
#include "options/opts-common.h"
#include "options/opts.h"
#include "options/implied-options.h"
#include "options/spellcheck.h"
#include "options/opt-suggestions.h"
#include "options/hooks.h"
#include "options/aarch64-common.h"

#include "options/tav-urlifier.h"
#include "options/option-help.h"
#include "options/level-defaults.h"
#include "options/jobserver.h"

#endif
