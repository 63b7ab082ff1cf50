// Hand-made token sequences for stages whose input is the expanded token
// stream: words separated by blanks become NUMBER, NAME, CHAR or
// punctuator tokens, ended by EOF, in the state's token run.
#ifndef TAV_TESTS_UNIT_LIBVESK_TOKEN_LIST_H
#define TAV_TESTS_UNIT_LIBVESK_TOKEN_LIST_H

#include "libvesk/internal.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// The spellings must outlive the tokens: they are kept here.
struct token_list
{
  std::vector<std::string> words;
  std::vector<preprocessing_token> tokens;
};

inline int
punctuator_kind (const std::string &word)
{
  for (int kind = 0; kind < TOKEN_KIND_COUNT; kind++)
    if (token_kinds[kind].category == SPELLED_FIXED && token_kinds[kind].text
        && word == token_kinds[kind].text)
      return kind;
  return -1;
}

inline preprocessing_token
make_literal_token (int kind, const std::string &text)
{
  preprocessing_token token = {};
  token.kind = (uint8_t) kind;
  token.value.literal.text = reinterpret_cast<const unsigned char *> (
    text.c_str ());
  token.value.literal.length = (uint32_t) text.size ();
  return token;
}

// Fills the state's first token run from TEXT and points the current token
// at its start.
inline void
load_tokens (preprocessor_state *state, token_list *list,
             const std::string &text)
{
  std::istringstream in (text);
  std::string word;
  list->words.clear ();
  while (in >> word)
    list->words.push_back (word);
  list->tokens.clear ();
  location_id location = 100;
  for (const std::string &w : list->words)
    {
      preprocessing_token token = {};
      unsigned char c = (unsigned char) w[0];
      if ((c >= '0' && c <= '9') || (c == '.' && w.size () > 1))
        token = make_literal_token (TOKEN_NUMBER, w);
      else if (c == '\'')
        token = make_literal_token (TOKEN_CHAR, w);
      else if (c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
        {
          token.kind = TOKEN_NAME;
          ident_node *node = lookup_identifier (
            state, reinterpret_cast<const unsigned char *> (w.data ()),
            w.size ());
          token.value.identifier.node = token.value.identifier.spelling
            = node;
        }
      else
        {
          int kind = punctuator_kind (w);
          if (kind < 0)
            token = make_literal_token (TOKEN_OTHER, w);
          else
            token.kind = (uint8_t) kind;
        }
      token.location = location++;
      list->tokens.push_back (token);
    }
  preprocessing_token end = {};
  end.kind = TOKEN_EOF;
  end.location = location;
  list->tokens.push_back (end);
  if (list->tokens.size () > (size_t) (state->first_token_run.limit
                                       - state->first_token_run.base))
    abort ();
  memcpy (state->first_token_run.base, list->tokens.data (),
          list->tokens.size () * sizeof (preprocessing_token));
  state->current_run = &state->first_token_run;
  state->current_token = state->first_token_run.base;
  state->lookahead_count = (uint32_t) list->tokens.size ();
  /* Inside a directive the fetcher hands every token over as it is.  */
  set_slot_holder (state, &state->directive_mode, 1);
}

#endif
