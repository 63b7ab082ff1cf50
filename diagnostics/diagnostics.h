/* Public header of the diagnostics library: colours and hyperlinks, the text
   formatter and its directive language, and the URL-provider interface.  */
#ifndef TAV_DIAGNOSTICS_DIAGNOSTICS_H
#define TAV_DIAGNOSTICS_DIAGNOSTICS_H

#include "diagnostics/diagnostic-color.h"
#include "diagnostics/pretty-print.h"
#include "diagnostics/url-provider.h"

#endif
