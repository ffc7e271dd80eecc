/* The Cinema 4D host interface as the plug-in sees it: one function table that
 * the host hands to c4d_main (action 1). Plain C so that host and plug-in may be
 * built by different compilers; every host entity is an opaque handle.
 *
 * Ownership: strings, file names, documents, object arrays and save result
 * objects that a call returns belong to the caller, who gives them back through
 * the matching *_free call. Objects, tags, materials, channels, shaders and
 * containers belong to their document and stay valid while it lives.
 *
 * Every object, tag, material and shader handle is also a c4dhost_base handle
 * (the same value): the base_* calls serve all four.
 *
 * A host answers a query on a handle it does not know, or an index out of
 * range, with zeros, null or false; it never crashes the plug-in's caller. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct c4dhost_string_s* c4dhost_string;
typedef struct c4dhost_filename_s* c4dhost_filename;
typedef struct c4dhost_document_s* c4dhost_document;
typedef struct c4dhost_base_s* c4dhost_base;
typedef struct c4dhost_object_s* c4dhost_object;
typedef struct c4dhost_tag_s* c4dhost_tag;
typedef struct c4dhost_material_s* c4dhost_material;
typedef struct c4dhost_channel_s* c4dhost_channel;
typedef struct c4dhost_container_s* c4dhost_container;
typedef struct c4dhost_array_s* c4dhost_array;
typedef struct c4dhost_file_s* c4dhost_file;
typedef int32_t c4dhost_bool;

/* Plug-in types and libraries. */
enum { C4DHOST_PLUGINTYPE_SCENESAVER = 16, C4DHOST_LIBRARY_DESCRIPTION = 1000467 };

/* Host type ids of the entities the exporter reads. */
enum {
  C4DHOST_OBJECT_POLYGON = 5100,
  C4DHOST_OBJECT_INSTANCE = 5126,
  C4DHOST_OBJECT_NULL = 5140,
  C4DHOST_OBJECT_REFERENCE = 200000118,
  C4DHOST_TAG_POINT = 5600,
  C4DHOST_TAG_POLYGON = 5604,
  C4DHOST_TAG_PHONG = 5612,
  C4DHOST_TAG_TEXTURE = 5616,
  C4DHOST_TAG_UVW = 5671,
  C4DHOST_TAG_POLYGONSELECTION = 5673,
  C4DHOST_TAG_VERTEXMAP = 5682,
  C4DHOST_TAG_VERTEXCOLOR = 431000045,
  C4DHOST_SHADER_BITMAP = 5833,
  /* get_link type check that accepts every object. */
  C4DHOST_CHECK_BASEOBJECT = 5155
};

/* How deep reference files may load inside reference files: the plug-in's
 * walk and the stand-in's scene files keep the same bound. */
enum { C4DHOST_REFERENCE_NESTING_LIMIT = 32 };

/* Value types of a parameter. */
enum {
  C4DHOST_PARAM_INTEGER = 15,
  C4DHOST_PARAM_REAL = 19,
  C4DHOST_PARAM_VECTOR = 23,
  C4DHOST_PARAM_TEXT = 130
};

/* A parameter's value. `text` (type 130 only) belongs to the caller. */
typedef struct c4dhost_param {
  int32_t type;
  int32_t reserved;
  int64_t integer;
  double real;
  double vector[3];
  c4dhost_string text;
} c4dhost_param;

/* The plug-in data of a scene saver, exactly 576 bytes. The host calls
 * `allocate` to make a saver object, `save` for every save through it and
 * `destroy` to end the object. The host copies `suffix` during registration. */
typedef struct c4dhost_saver_data {
  void* (*allocate)(void);
  int32_t (*save)(void* saver, c4dhost_filename name, c4dhost_document document, int32_t flags);
  void (*destroy)(void* saver);
  c4dhost_string suffix;
  uint8_t reserved[576 - 4 * 8];
} c4dhost_saver_data;

#ifdef __cplusplus
static_assert(sizeof(c4dhost_saver_data) == 576, "the saver's plug-in data is 576 bytes");
#else
_Static_assert(sizeof(c4dhost_saver_data) == 576, "the saver's plug-in data is 576 bytes");
#endif

/* The description library, found by id C4DHOST_LIBRARY_DESCRIPTION. */
typedef struct c4dhost_description_library {
  int32_t version;
  int32_t reserved;
  c4dhost_bool (*register_description)(int32_t id, c4dhost_string name);
} c4dhost_description_library;

/* A matrix is 12 doubles: offset, then the x, y and z axis vectors. A point is
 * 3 doubles; a polygon 4 point indices a, b, c, d (a triangle has c == d). */
typedef struct c4dhost_table {
  int32_t api_version; /* first field: the host's API version */
  int32_t table_size;  /* sizeof(c4dhost_table) of the host */

  /* --- registration ------------------------------------------------------ */
  c4dhost_bool (*register_plugin)(int32_t api, int32_t type, int32_t id, c4dhost_string name,
                                  const void* data, int32_t data_size);
  const c4dhost_description_library* (*find_library)(int32_t library_id);
  /* The plug-in's resource from its folder; freed by free_resource. */
  c4dhost_bool (*load_resource)(c4dhost_filename folder);
  void (*free_resource)(void);

  /* --- memory -------------------------------------------------------------- */
  /* `source` names the caller's header and `line` its line; null when out of memory. */
  void* (*alloc)(int64_t size, int32_t line, const char* source);
  void (*free)(void* block);

  /* --- strings and file names ---------------------------------------------- */
  /* From 8-bit text, one unit per byte (ISO 8859-1). */
  c4dhost_string (*string_new)(const char* text8);
  int64_t (*string_length)(c4dhost_string s);
  /* Copies at most capacity - 1 units as bytes ('?' for units above 255) and a
   * terminating 0; returns the units copied. */
  int64_t (*string_copy8)(c4dhost_string s, char* out, int64_t capacity);
  /* Copies at most capacity 16-bit units, unterminated; returns the units copied. */
  int64_t (*string_copy16)(c4dhost_string s, uint16_t* out, int64_t capacity);
  /* <0, 0, >0 by the first differing unit, then by length. */
  int32_t (*string_compare)(c4dhost_string a, c4dhost_string b);
  void (*string_free)(c4dhost_string s);
  c4dhost_filename (*filename_from_string)(c4dhost_string s);
  c4dhost_string (*filename_to_string)(c4dhost_filename f);
  c4dhost_filename (*filename_copy)(c4dhost_filename f);
  void (*filename_free)(c4dhost_filename f);

  /* --- output -------------------------------------------------------------- */
  void (*console_print)(c4dhost_string s);

  /* --- documents ----------------------------------------------------------- */
  c4dhost_document (*doc_new)(void);
  /* Loads a file into the document (flags 3: objects and materials). */
  c4dhost_bool (*doc_load)(c4dhost_document doc, c4dhost_filename name, int32_t flags);
  void (*doc_free)(c4dhost_document doc);
  c4dhost_object (*doc_first_object)(c4dhost_document doc);
  c4dhost_material (*doc_first_material)(c4dhost_document doc);
  /* Replaces the array's entries by the document's selected objects. */
  void (*doc_selected_objects)(c4dhost_document doc, c4dhost_array array, int32_t flags);

  /* --- any object, tag, material or shader ------------------------------- */
  int32_t (*base_type)(c4dhost_base b);
  c4dhost_string (*base_name)(c4dhost_base b);
  c4dhost_string (*base_type_name)(c4dhost_base b);
  c4dhost_container (*base_data)(c4dhost_base b);
  c4dhost_bool (*base_parameter)(c4dhost_base b, int32_t id, c4dhost_param* out);
  int32_t (*user_count)(c4dhost_base b);
  /* The entry's id and its description container (name = text 1). */
  c4dhost_bool (*user_entry)(c4dhost_base b, int32_t index, int32_t* id, c4dhost_container* description);
  c4dhost_bool (*user_parameter)(c4dhost_base b, int32_t id, c4dhost_param* out);

  /* --- objects ------------------------------------------------------------- */
  c4dhost_object (*obj_next)(c4dhost_object o);
  c4dhost_object (*obj_first_child)(c4dhost_object o);
  void (*obj_global_matrix)(c4dhost_object o, double out[12]);
  void (*obj_local_matrix)(c4dhost_object o, double out[12]);
  c4dhost_tag (*obj_first_tag)(c4dhost_object o);
  /* The index-th tag of the type, or null. */
  c4dhost_tag (*obj_tag)(c4dhost_object o, int32_t type, int32_t index);
  /* Read-only arrays owned by the object; null with count 0 when it has none. */
  const double* (*obj_points)(c4dhost_object o, int32_t* count);
  const int32_t* (*obj_polygons)(c4dhost_object o, int32_t* count);
  /* 4 normals of 3 floats per polygon, allocated by the host (give back with
   * free), or null. */
  float* (*obj_create_phong_normals)(c4dhost_object o);

  /* --- tags ---------------------------------------------------------------- */
  c4dhost_tag (*tag_next)(c4dhost_tag t);
  /* Segment `index` of a polygon selection; false past the last one. */
  c4dhost_bool (*sel_segment)(c4dhost_tag t, int32_t index, int32_t* first, int32_t* last);
  int32_t (*uvw_count)(c4dhost_tag t);
  /* 4 vectors (u, v, w) for the corners a, b, c, d of the polygon. */
  c4dhost_bool (*uvw_polygon)(c4dhost_tag t, int32_t polygon, double out[12]);
  /* One float per point, owned by the tag. */
  const float* (*vmap_values)(c4dhost_tag t, int32_t* count);
  int32_t (*vcol_count)(c4dhost_tag t);
  /* 4 RGBA quadruples for the corners a, b, c, d of the polygon. */
  c4dhost_bool (*vcol_polygon)(c4dhost_tag t, int32_t polygon, float out[16]);
  c4dhost_material (*texture_material)(c4dhost_tag t);

  /* --- materials ------------------------------------------------------------ */
  c4dhost_material (*mat_next)(c4dhost_material m);
  /* Null when the material has no such channel. */
  c4dhost_channel (*mat_channel)(c4dhost_material m, int32_t id);
  c4dhost_bool (*mat_channel_state)(c4dhost_material m, int32_t id);
  c4dhost_container (*channel_data)(c4dhost_channel c);
  int32_t (*mat_layer_count)(c4dhost_material m);
  /* The layer's id and name (the caller's; null when it has none). */
  c4dhost_bool (*mat_layer)(c4dhost_material m, int32_t index, int32_t* id, c4dhost_string* name);

  /* --- containers: `present` (may be null) tells whether the id is there ---- */
  c4dhost_string (*get_text)(c4dhost_container c, int32_t id, c4dhost_bool* present);
  c4dhost_filename (*get_filename)(c4dhost_container c, int32_t id, c4dhost_bool* present);
  /* The linked entity when it lives in `doc` and passes the type check. */
  c4dhost_base (*get_link)(c4dhost_container c, int32_t id, c4dhost_document doc, int32_t type_check);
  double (*get_real)(c4dhost_container c, int32_t id, c4dhost_bool* present);
  int32_t (*get_int)(c4dhost_container c, int32_t id, c4dhost_bool* present);
  void (*get_vector)(c4dhost_container c, int32_t id, double out[3], c4dhost_bool* present);

  /* --- object arrays --------------------------------------------------------- */
  c4dhost_array (*array_new)(void);
  int32_t (*array_count)(c4dhost_array a);
  c4dhost_base (*array_entry)(c4dhost_array a, int32_t index);
  void (*array_free)(c4dhost_array a);

  /* --- the save's result object ----------------------------------------------- */
  c4dhost_file (*file_new)(void);
  /* Ends the save; returns its result for the host. */
  int32_t (*file_close)(c4dhost_file f);
  void (*file_free)(c4dhost_file f);
} c4dhost_table;

/* Save results the plug-in gives besides the closing call's own. */
enum {
  C4DHOST_FILEERROR_NONE = 0,
  C4DHOST_FILEERROR_WRITE = -4,
  /* No document, no save result object or no file name. */
  C4DHOST_FILEERROR_INVALID = -7
};

/* The plug-in's one entry point. Action 1 (start-up): a1 = the table,
 * a3 = the plug-in's folder as a c4dhost_filename. Action 6 (message):
 * a1 = the message id. */
typedef int32_t (*c4dhost_main_function)(int32_t action, void* a1, void* a2, void* a3);

#ifdef __cplusplus
}
#endif
