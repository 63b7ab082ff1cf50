/* The language personality a driver program links: the hook that may
   rewrite the decoded command line before any option is applied, and the
   hook run before the link step.  Each driver links exactly one.  */
#ifndef TAV_PERSONALITY_PERSONALITY_H
#define TAV_PERSONALITY_PERSONALITY_H

struct parsed_option;

int lang_specific_driver (parsed_option **options, unsigned *option_count,
                          int *added_library_count);
int personality_before_link (void);

#endif
