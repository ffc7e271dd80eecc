// 3D printing model files for tests: 3MF packages and AMF files (plain or
// zipped, written with minizip: link orvex_minizip) holding one box.
#pragma once

#include <minizip/zip.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace orvex_test {

struct zip_entry {
  std::string name;
  std::string data;
};

// Writes `entries` deflated into a new zip at `path`, the one named
// `encrypted` (if any) encrypted with the password "secret" as "zip -P" does;
// false when minizip refuses.
inline bool WriteZip(const std::string& path, const std::vector<zip_entry>& entries,
                     const std::string& encrypted = "") {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const zip_entry& entry : entries) {
    zip_fileinfo info{};
    const bool secret = !encrypted.empty() && entry.name == encrypted;
    // The encryption header carries the entry's checksum.
    uLong crc = crc32(0, nullptr, 0);
    for (size_t at = 0; secret && at < entry.data.size(); at += 1u << 20) {
      const size_t size = std::min(entry.data.size() - at, size_t{1} << 20);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(entry.data.data() + at), static_cast<uInt>(size));
    }
    ok = ok && zipOpenNewFileInZip3_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                       secret ? "secret" : nullptr, crc, entry.data.size() >= 0xFFFFFFFFu) == ZIP_OK;
    // In pieces: minizip takes an unsigned length.
    for (size_t at = 0; ok && at < entry.data.size(); at += 1u << 20) {
      const size_t size = std::min(entry.data.size() - at, size_t{1} << 20);
      ok = zipWriteInFileInZip(zip, entry.data.data() + at, static_cast<unsigned>(size)) == ZIP_OK;
    }
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// A 3MF package holding `model` as its model part "3D/3dmodel.model", named
// by its relationships as a 3MF reader finds it.
inline bool Write3mf(const std::string& path, const std::string& model) {
  return WriteZip(
      path, {{"[Content_Types].xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
              "</Types>\n"},
             {"_rels/.rels",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
              "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
              "</Relationships>\n"},
             {"3D/3dmodel.model", model}});
}

// The eight corners of a box from the origin to (x, y, z) (bit 0 of a
// corner's index for x, bit 1 for y, bit 2 for z) and its twelve triangles
// facing out, as 3MF and AMF list them.
inline constexpr int kBoxTriangles[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};

inline std::string Box3mfModel(const std::string& root_attributes, double x, double y, double z) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model " + root_attributes +
                     " xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
                     "<resources><object id=\"1\" type=\"model\"><mesh><vertices>\n";
  for (int k = 0; k < 8; ++k) {
    text += "<vertex x=\"" + std::to_string(k & 1 ? x : 0) + "\" y=\"" + std::to_string(k & 2 ? y : 0) + "\" z=\"" +
            std::to_string(k & 4 ? z : 0) + "\"/>\n";
  }
  text += "</vertices><triangles>\n";
  for (const auto& t : kBoxTriangles) {
    text += "<triangle v1=\"" + std::to_string(t[0]) + "\" v2=\"" + std::to_string(t[1]) + "\" v3=\"" +
            std::to_string(t[2]) + "\"/>\n";
  }
  text += "</triangles></mesh></object></resources>\n<build><item objectid=\"1\"/></build>\n</model>\n";
  return text;
}

inline std::string BoxAmf(const std::string& root_attributes, double x, double y, double z) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<amf " + root_attributes +
                     " version=\"1.1\">\n<object id=\"1\"><mesh><vertices>\n";
  for (int k = 0; k < 8; ++k) {
    text += "<vertex><coordinates><x>" + std::to_string(k & 1 ? x : 0) + "</x><y>" + std::to_string(k & 2 ? y : 0) +
            "</y><z>" + std::to_string(k & 4 ? z : 0) + "</z></coordinates></vertex>\n";
  }
  text += "</vertices><volume>\n";
  for (const auto& t : kBoxTriangles) {
    text += "<triangle><v1>" + std::to_string(t[0]) + "</v1><v2>" + std::to_string(t[1]) + "</v2><v3>" +
            std::to_string(t[2]) + "</v3></triangle>\n";
  }
  text += "</volume></mesh></object>\n</amf>\n";
  return text;
}

}  // namespace orvex_test
