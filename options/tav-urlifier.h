/* Documentation addresses of options and of quoted pragma texts, and the
   URL provider the diagnostics call to turn quoted text into hyperlinks.
   Kept apart from the option table because only reports and the manuals'
   links need it.  */
#ifndef TAV_OPTIONS_TAV_URLIFIER_H
#define TAV_OPTIONS_TAV_URLIFIER_H

#include <cstddef>
#include <cstdint>

#include "diagnostics/url-provider.h"

struct diagnostics_state;

/* Language bits that select a different manual.  */
enum : uint32_t
{
  URL_LANGUAGE_C = 0x8,
  URL_LANGUAGE_CXX = 0x10,
  URL_LANGUAGE_D = 0x20,
  URL_LANGUAGE_FORTRAN = 0x40
};

class quoted_text_urlifier : public url_provider
{
public:
  explicit quoted_text_urlifier (uint32_t mask) : language_mask (mask) {}
  char *quoted_text_url (const char *text, size_t length) override;

  uint32_t language_mask;
};

/* A page suffix and whether the caller must free it.  */
struct url_suffix
{
  const char *text;
  bool owned;
};

quoted_text_urlifier *create_quoted_text_urlifier (uint32_t language_mask);
char *lookup_quoted_text_url (quoted_text_urlifier *urlifier,
                              const char *text, size_t length);
url_suffix get_url_suffix_for_option (const quoted_text_urlifier *urlifier,
                                      const char *text, size_t length);
const char *get_url_suffix_for_quoted_text (const char *text, size_t length);
const char *option_manual_url_suffix (size_t option_index,
                                      uint32_t language_mask);
url_suffix documentation_suffix_for_option (size_t option_index,
                                            uint32_t language_mask);
char *option_documentation_url (diagnostics_state *state, int option_index,
                                uint32_t language_mask);

#endif
