/* The JSON document model of the structured output formats.  A value owns
   everything below it, objects keep their keys in the order they were
   first set, and a document prints compact or formatted (one member or
   element a line, lined up under its opening bracket).  */
#ifndef TAV_DIAGNOSTICS_JSON_H
#define TAV_DIAGNOSTICS_JSON_H

#include "utility/alloc.h"
#include "utility/hash-table.h"
#include "utility/vec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class text_formatter;

enum json_kind
{
  JSON_OBJECT = 0,
  JSON_ARRAY = 1,
  JSON_INTEGER = 2,
  JSON_FLOAT = 3,
  JSON_STRING = 4,
  JSON_TRUE = 5,
  JSON_FALSE = 6,
  JSON_NULL = 7
};

class json_node : public exit_allocated
{
public:
  virtual ~json_node () {}
  virtual json_kind node_kind () const = 0;
  virtual void print (text_formatter *f, bool formatted) const = 0;
};

class json_map : public json_node
{
public:
  json_map () : order (nullptr) {}
  ~json_map () override;
  json_map (const json_map &) = delete;
  json_map &operator= (const json_map &) = delete;

  json_kind node_kind () const override { return JSON_OBJECT; }
  void print (text_formatter *f, bool formatted) const override;

  /* Takes VALUE; a key set before keeps its place and loses its old
     value.  */
  void set (const char *key, json_node *value);
  json_node *get (const char *key) const;

private:
  /* The keys are the map's own copies.  */
  mutable hash_map<text_key_hash, json_node *> members;
  vec<const char *> *order;
};

void json_map_put_text (json_map *object, const char *key, const char *text);
void json_map_put_int (json_map *object, const char *key, int64_t value);
void json_map_put_real (json_map *object, const char *key, double value);
void json_map_put_flag (json_map *object, const char *key, bool value);

class json_list : public json_node
{
public:
  json_list () : elements (nullptr) {}
  ~json_list () override;
  json_list (const json_list &) = delete;
  json_list &operator= (const json_list &) = delete;

  json_kind node_kind () const override { return JSON_ARRAY; }
  void print (text_formatter *f, bool formatted) const override;

  /* Takes VALUE.  */
  void append (json_node *value);
  unsigned length () const { return vec_safe_length (elements); }
  json_node *at (unsigned index) const { return (*elements)[index]; }

private:
  vec<json_node *> *elements;
};

class json_int : public json_node
{
public:
  explicit json_int (int64_t value) : value (value) {}
  json_kind node_kind () const override { return JSON_INTEGER; }
  void print (text_formatter *f, bool formatted) const override;
  int64_t value;
};

class json_real : public json_node
{
public:
  explicit json_real (double value) : value (value) {}
  json_kind node_kind () const override { return JSON_FLOAT; }
  void print (text_formatter *f, bool formatted) const override;
  double value;
};

/* A byte string; made from bytes and a length it may hold NULs.  */
class string : public json_node
{
public:
  explicit string (const char *text);
  string (const char *bytes, size_t length);
  ~string () override;
  string (const string &) = delete;
  string &operator= (const string &) = delete;

  json_kind node_kind () const override { return JSON_STRING; }
  void print (text_formatter *f, bool formatted) const override;
  const char *bytes () const { return buffer; }
  size_t size () const { return length; }

private:
  char *buffer;
  size_t length;
};

/* true, false or null.  */
class json_constant : public json_node
{
public:
  explicit json_constant (json_kind kind) : kind (kind) {}
  json_kind node_kind () const override { return kind; }
  void print (text_formatter *f, bool formatted) const override;

private:
  json_kind kind;
};

/* Prints VALUE on STREAM in one piece, without a newline after it.  */
void json_write_to_stream (const json_node *value, FILE *stream,
                           bool formatted);

#endif
