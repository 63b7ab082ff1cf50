/* Decoding of argument vectors into parsed options, the records the
   drivers apply; also records made from an option index.  Decoding never
   reports: every problem becomes an error bit of the record.  */
#ifndef TAV_OPTIONS_DECODE_H
#define TAV_OPTIONS_DECODE_H

#include <cstddef>
#include <cstdint>

struct obstack;

enum : int
{
  OPTION_ERROR_DISABLED = 0x01,
  OPTION_ERROR_MISSING_ARGUMENT = 0x02,
  OPTION_ERROR_WRONG_LANGUAGE = 0x04,
  OPTION_ERROR_BAD_INTEGER = 0x08,
  OPTION_ERROR_OUT_OF_RANGE = 0x10,
  OPTION_ERROR_BAD_ENUM = 0x20,
  OPTION_ERROR_NEGATIVE = 0x40,
  OPTION_ERROR_BAD_ENUM_SET = 0x80
};

struct parsed_option
{
  uint64_t option_index;
  const char *warning_message;
  const char *argument;
  const char *given_text;
  const char *canonical_words[4];
  uint64_t canonical_count;
  int64_t value;
  int64_t mask;
  int error_bits;
};

/* Where decoding makes every text it needs; lives until exit.  */
extern obstack option_obstack;

void prepare_option_obstack (void);
char *option_text_concat (const char *text, ...)
  __attribute__ ((sentinel));
/* WORDS run from the option word to a null pointer after the last word the
   option may take (an argument vector's own terminator will do).  */
size_t decode_cmdline_option (char **words, uint32_t language_mask,
                              parsed_option *decoded);
const char *generate_option (size_t option_index, const char *argument,
                             int64_t value, uint32_t language_mask,
                             parsed_option *decoded);
void generate_canonical_option (size_t option_index, const char *argument,
                                int64_t value, parsed_option *decoded);
void make_input_file_record (const char *word, parsed_option *decoded);
/* WORDS[WORD_COUNT] is null; "--param" joining rewrites words in place.  */
void decode_argument_vector (int word_count, char **words,
                             uint32_t language_mask,
                             parsed_option **decoded, unsigned *count);
void prune_options (parsed_option **decoded, unsigned *count);

#endif
