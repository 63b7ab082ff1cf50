/* Public header of the diagnostics library: colours and hyperlinks, the text
   formatter and its directive language, the URL-provider interface, the
   diagnostic engine with its reporting entry points, event paths, JSON
   values and the JSON and SARIF output formats.  */
#ifndef TAV_DIAGNOSTICS_DIAGNOSTICS_H
#define TAV_DIAGNOSTICS_DIAGNOSTICS_H

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/diagnostic-path.h"
#include "diagnostics/diagnostic-format-json.h"
#include "diagnostics/diagnostic-format-sarif.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/json.h"
#include "diagnostics/pretty-print.h"
#include "diagnostics/text-art/style.h"
#include "diagnostics/text-art/styled-string.h"
#include "diagnostics/text-art/theme.h"
#include "diagnostics/text-art/types.h"
#include "diagnostics/url-provider.h"

#endif
