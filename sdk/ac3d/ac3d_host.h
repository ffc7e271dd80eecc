#pragma once
/* The AC3D host interface as the plug-in sees it: the records it reads
 * directly and the functions the modeller offers its plug-ins. The plug-in
 * imports the functions by name from the host executable, so they are declared
 * with default visibility even in code built with hidden visibility.
 *
 * Texts passed to the host are 8-bit and NUL-terminated; texts received may be
 * null, which counts as empty. Lists, objects, surfaces, vertices and materials
 * belong to the host unless a function says otherwise. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AC3D_HOST_API __attribute__((visibility("default")))

/* A list node: the element, then the next node (null at the end). Selections,
 * child lists, surface lists and the vertex references of a surface all have
 * this form. */
typedef struct ac_list {
  void* data;
  struct ac_list* next;
} ac_list;

typedef struct ac_point3 {
  float x, y, z;
} ac_point3;

/* A vertex: its first three members are the position; host-private fields may
 * follow. */
typedef struct ac_vertex {
  float x, y, z;
} ac_vertex;

/* One corner of a surface: the vertex, its texture coordinates and the corner
 * normal. */
typedef struct ac_vertex_ref {
  ac_vertex* vertex;
  float u, v;
  ac_point3 normal;
} ac_vertex_ref;

/* A surface: the list of its vertex references first. The palette index of
 * its material is read through the named field only; its byte position
 * depends on the pointer width. Host-private fields may follow. */
typedef struct ac_surface {
  ac_list* vertex_refs;
  uint16_t flags;
  uint16_t palette_index;
} ac_surface;

typedef struct ac_object ac_object;     /* opaque to the plug-in */
typedef struct ac_material ac_material; /* opaque to the plug-in */

typedef int (*ac_export_callback)(char* file_name, ac_object* top);
typedef ac_object* (*ac_import_callback)(char* file_name);

/* --- registration --------------------------------------------------------- */
AC3D_HOST_API int ac_register_file_exporter(const char* format_name, const char* suffix, const char* description,
                                            ac_export_callback callback, const char* info);
AC3D_HOST_API int ac_register_file_importer(const char* format_name, const char* suffix, const char* description,
                                            ac_import_callback callback, const char* info);

/* --- reading the scene ---------------------------------------------------- */
/* The selected objects, null when nothing is selected. Owned by the host. */
AC3D_HOST_API ac_list* ac_selection_get_objects(void);
/* Any out-pointer may be null. The sixth gives the list of children. */
AC3D_HOST_API void ac_object_get_contents(ac_object* object, int* num_vertices, int* num_surfaces,
                                          int* num_children, ac_list** vertices, ac_list** surfaces,
                                          ac_list** children);
/* A new list of new triangle surfaces (three vertex references each); the
 * caller releases it with ac_surfacelist_free. */
AC3D_HOST_API ac_list* ac_object_get_triangle_surfaces(ac_object* object);
AC3D_HOST_API void ac_surfacelist_free(ac_list** list);
AC3D_HOST_API int list_count(ac_list* list);
AC3D_HOST_API char* ac_object_get_name(ac_object* object);
AC3D_HOST_API ac_point3* ac_object_get_centre(ac_object* object);
/* Writes the smallest corner of the object's bounds to `low` and the largest
 * to `high`. */
AC3D_HOST_API void find_object_bound(ac_object* object, ac_point3* low, ac_point3* high);
AC3D_HOST_API char* ac_object_get_url(ac_object* object);
/* Null when the index names no material. */
AC3D_HOST_API ac_material* ac_palette_get_material(int index);
AC3D_HOST_API char* ac_material_get_data(ac_material* material);
AC3D_HOST_API int ac_object_has_texture(ac_object* object);
AC3D_HOST_API int ac_object_get_texture_index(ac_object* object);
AC3D_HOST_API char* texture_id_to_name(int id);

/* --- user interface ------------------------------------------------------- */
AC3D_HOST_API void display_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* 0 ends the progress display. */
AC3D_HOST_API void set_progress_bar(int percent);
AC3D_HOST_API void fit_selected_all(void);
AC3D_HOST_API void redraw_all(void);

/* --- building the scene --------------------------------------------------- */
AC3D_HOST_API ac_material* ac_new_material(void);
/* At most 255 characters. */
AC3D_HOST_API void ac_material_set_name(ac_material* material, const char* name);
/* At most 511 characters. */
AC3D_HOST_API void ac_material_set_data(ac_material* material, const char* data);
/* A surface keeps its material's palette index in 16 bits, so the palette
 * holds at most this many materials. */
#define AC3D_PALETTE_SIZE 65536
/* The palette index of the appended material, -1 when the palette is full. */
AC3D_HOST_API int ac_palette_append_material(ac_material* material);
AC3D_HOST_API ac_object* ac_new_object(void);
/* At most 255 characters. */
AC3D_HOST_API void object_set_name(ac_object* object, const char* name);
/* `folder` must be empty; `path` at most 1023 characters. Non-zero when
 * attached. */
AC3D_HOST_API int search_and_set_texture(ac_object* object, const char* folder, const char* path);
AC3D_HOST_API ac_vertex* new_vertex_set(float x, float y, float z);
/* The n-th vertex added to an object has index n - 1. */
AC3D_HOST_API void object_add_vertex(ac_object* object, ac_vertex* vertex);
/* Null when the index is out of range. */
AC3D_HOST_API ac_vertex* ac_object_get_vertex_at_index(ac_object* object, int index);
AC3D_HOST_API ac_surface* new_surface(void);
AC3D_HOST_API void surface_add_vertex(ac_surface* surface, ac_vertex* vertex, float u, float v);
AC3D_HOST_API void surface_set_col(ac_surface* surface, int palette_index);
AC3D_HOST_API void surface_set_twosided(ac_surface* surface, int twosided);
AC3D_HOST_API void object_add_surface(ac_object* object, ac_surface* surface);
AC3D_HOST_API void ac_object_set_crease_angle(ac_object* object, float degrees);
AC3D_HOST_API void object_set_surface_shading(ac_object* object, int shading);
AC3D_HOST_API void object_calc_normals_force(ac_object* object);
/* Appends item at the end; *list may be null (an empty list). */
AC3D_HOST_API void list_add_item(ac_list** list, void* item);
/* A new group object. */
AC3D_HOST_API ac_object* ac_new_world(void);
AC3D_HOST_API void object_add_children(ac_object* group, ac_list* children);
AC3D_HOST_API void ac_selection_select_objectlist(ac_list* objects);
/* Releases the nodes (not the elements) and sets *list to null. */
AC3D_HOST_API void list_free(ac_list** list);
AC3D_HOST_API int ac_get_num_textures(void);

/* The plug-in's exports, looked up by name after loading. */
typedef int (*ac3d_plugin_init_fn)(void);
typedef int (*ac3d_plugin_exit_fn)(void);
typedef const char* (*ac3d_plugin_text_fn)(void);

#ifdef __cplusplus
}
#endif
