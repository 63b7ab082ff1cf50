/* Dependency output: the record of the files a translation unit depends
   on, its make rules with optional module lines, the module-dependency
   JSON, and the binary dependency list saved with a precompiled header.  */
#ifndef TAV_LIBVESK_MKDEPS_H
#define TAV_LIBVESK_MKDEPS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct preprocessor_state;

/* A heap array of owned entries; a full list doubles, from 16 entries.  */
template <typename T> struct deps_list
{
  T *items;
  uint32_t count;
  uint32_t capacity;
};

struct deps_vpath_entry
{
  char *directory;
  size_t length;
};

/* The reusable buffer of make_quote.  */
struct make_quote_buffer
{
  char *bytes;
  size_t size;
};

struct dependency_record
{
  deps_list<char *> targets;
  deps_list<char *> dependencies;
  char *primary_output;
  deps_list<char *> outputs;
  deps_list<deps_vpath_entry> vpath;
  deps_list<char *> imports;
  char *module_name;
  char *module_file;
  unsigned char header_unit;
  unsigned char is_interface;
  /* The first this many targets came already quoted for make.  */
  uint16_t quoted_target_count;
  /* Phony rules are written for the dependencies from this index on.  */
  uint32_t first_phony_index;
  /* Scratch of the rule writers, not part of the record's value.  */
  mutable make_quote_buffer quote_buffer;
};

dependency_record *deps_create ();
void deps_release (dependency_record *record);

const char *deps_strip_vpath (const dependency_record *record,
                              const char *name);
void deps_push_target (dependency_record *record, const char *name,
                       int quote);
void deps_target_from_source (dependency_record *record,
                              const char *source_name);
void deps_push_output (dependency_record *record, const char *name,
                       int primary);
void deps_push_dependency (dependency_record *record, const char *name);
void deps_push_vpath (dependency_record *record, const char *list);
void deps_add_module_target (dependency_record *record,
                             const char *module_name,
                             const char *module_file, int header_unit,
                             int is_interface);
void deps_push_module_import (dependency_record *record,
                              const char *module_name);

/* TEXT followed by SUFFIX (either may be null) quoted for make, in the
   record's buffer, valid until the next call for the record.  */
const char *make_quote (const dependency_record *record, const char *text,
                        const char *suffix);

void deps_emit_make_rules (preprocessor_state *state, FILE *stream,
                           unsigned width);
void deps_emit_module_json (const dependency_record *record, FILE *stream);

int deps_write_list (const dependency_record *record, FILE *stream);
int deps_read_list (dependency_record *record, FILE *stream,
                    const char *self_name);

/* The dependency outputs of the end of a run: the module JSON to
   MODULE_STREAM when that format is selected, and the make rules, 72
   columns wide, to MAKE_STREAM when dependency output is on.  Either
   stream may be null.  */
void write_dependency_outputs (preprocessor_state *state, FILE *make_stream,
                               FILE *module_stream);

#endif
