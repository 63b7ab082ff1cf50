/* The source of documentation URLs for quoted text: the formatter asks it for
   the page of every quoted span when hyperlinks are on.  The diagnostics
   state owns the one instance it is given.  */
#ifndef TAV_DIAGNOSTICS_URL_PROVIDER_H
#define TAV_DIAGNOSTICS_URL_PROVIDER_H

#include <cstddef>

class url_provider
{
public:
  virtual ~url_provider () {}
  /* A new text the caller frees, or null when the text has no page.  */
  virtual char *quoted_text_url (const char *text, size_t length) = 0;
};

#endif
