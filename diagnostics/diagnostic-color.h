/* Whether text output is coloured and carries terminal hyperlinks, and the
   process-wide table of named colours that TAV_COLORS can override.  Callers
   ask for a colour by name and get an empty text when colouring is off.  */
#ifndef TAV_DIAGNOSTICS_DIAGNOSTIC_COLOR_H
#define TAV_DIAGNOSTICS_DIAGNOSTIC_COLOR_H

#include <cstddef>
#include <cstdint>

enum color_mode
{
  COLOR_NEVER = 0,
  COLOR_ALWAYS = 1,
  COLOR_AUTO = 2
};

enum url_format
{
  URL_FORMAT_NONE = 0,
  URL_FORMAT_ST = 1,
  URL_FORMAT_BEL = 2
};

struct color_entry
{
  const char *name;
  const char *start;
  uint8_t name_length;
  bool start_owned;
};

/* Nineteen named colours and a terminating row of nulls.  */
extern color_entry color_table[];

const char *color_start_for (bool show_color, const char *name,
                             size_t name_length);
const char *color_start_for (bool show_color, const char *name);
const char *color_stop_for (bool show_color);

bool colorize_init (int mode);
bool parse_color_overrides (void);

int determine_url_format (int mode);
int url_format_from_environment (void);

#endif
