#pragma once
// The scene text: a small line format of our own (not the host's file format)
// that describes stand-in documents, for tests, examples and c4d-standin.
// UTF-8; '#' starts a comment line; blank lines are ignored. Two blanks of
// indent put a record under the record above it that has two blanks less;
// tabs are refused in an indent.
//
//   document                       the document to save (optional, nothing under it)
//   file NAME                      a loadable file: its records follow, indented;
//                                  a file may hold files, 32 levels deep
//   material NAME [key=value...]   key=values go to the material's data container
//     channel ID on|off [key=value...]
//     layer ID [NAME]              reflection layer; without NAME it has none
//     user ID NAME VALUE           user data entry: VALUE as a parameter below
//     param ID VALUE               parameter by id
//   shader NAME [key=value...]     bitmap shader (1000=file:"C:\tex\a.png")
//   object NAME TYPE [offset=x,y,z] [ax=x,y,z] [ay=...] [az=...] [key=value...]
//     points x,y,z x,y,z ...
//     polygons a,b,c,d a,b,c ...   three indices make a triangle (d = c)
//     normals x,y,z;x,y,z;x,y,z;x,y,z ...   phong normals per polygon; "normals none"
//                                  makes CreatePhongNormals give none
//     tag TYPE NAME [material=NAME] [key=value...]
//       segments FIRST-LAST ...
//       uvw u,v,w;u,v,w;u,v,w;u,v,w ...     per polygon, corners a, b, c, d
//       vmap v v v ...                      per point
//       vcol r,g,b,a;r,g,b,a;r,g,b,a;r,g,b,a ...   per polygon
//     object ...                   a child
//   select NAME                    adds the object NAME to the selection
//
// NAME is a word or "quoted text" (no escapes: backslashes stay). Container
// values: 1006="text", 1000=file:"path" (or file:word), 1001=link:NAME (an
// object, material or shader of the same document, resolved at its end),
// 1004=1.5 (a real: has '.', 'e' or is written real:N), 1007=0 (an integer),
// 524353=vec:1,0.5,0. Parameter VALUES: text:"..." real:N vec:x,y,z int:N
// type:N (an unsupported type id). Objects nest at most 200 levels deep.

#include <string>

#include "hosts/c4d/c4d_standin_host.h"
#include "hosts/c4d/c4d_standin_scene.h"

namespace c4dstandin {

// Fills doc from the text; `file` records are registered with the host (when
// given) as loadable files. False with a message naming the line on error.
bool ReadSceneText(const std::string& text, document& doc, host* files, std::string& error);
bool ReadSceneFile(const std::string& path, document& doc, host* files, std::string& error);

}  // namespace c4dstandin
