/* Styled text: rows of cells made from UTF-8 text that may carry the SGR
   and OSC 8 escapes a text formatter writes, or from a format of the
   formatter's directive language.  */
#ifndef TAV_DIAGNOSTICS_TEXT_ART_STYLED_STRING_H
#define TAV_DIAGNOSTICS_TEXT_ART_STYLED_STRING_H

#include "diagnostics/pretty-print.h"
#include "diagnostics/text-art/types.h"

#include <cstdarg>

struct style_registry;

styled_text styled_text_from_escaped (style_registry *registry,
                                      const char *text);
styled_text styled_text_from_char (uint32_t code_point, bool emoji);
int styled_text_width (const styled_text &text);
void styled_text_set_url (styled_text *text, style_registry *registry,
                          const char *url);
styled_text styled_text_vformat (style_registry *registry,
                                 pp_directive_decoder decoder,
                                 const char *format, va_list *args);
styled_text styled_text_format (style_registry *registry,
                                pp_directive_decoder decoder,
                                const char *format, ...);

#endif
