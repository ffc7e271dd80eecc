/*
 * Walks the host scene depth first, records mesh, helper, camera and light nodes and collects
 * bones, then converts the recorded nodes into one geometry exchange that is saved with its text
 * twin and, for aircraft models, with animation files. ExportGeometry drives the run: it resets
 * the per-export scale-warning set and dependents cache, reads the tick range that bone sampling
 * uses, and converts and merges materials before the walk so that meshes convert against them
 * afterwards. Along the way the walk writes simulator description lines for helpers, bones, hinged
 * and rigid bodies to the log. Problems reach the summary through AddSummaryLine.
 */
#include "max/orvexexp_walk.h"

#include <cstdio>
#include <string>
#include <unordered_set>

#include "core/tmboundary.h"
#include "core/tmcompress.h"
#include "core/tmlog.h"
#include "core/tmmodule.h"
#include "core/tmsysfile.h"
#include "core/tmtimer.h"
#include "max/orvexexp.h"
#include "max/orvexexp_host_text.h"
#include "max/orvexexp_material.h"
#include "max/orvexexp_matrix.h"
#include "max/orvexexp_names.h"
#include "max/orvexexp_sampling.h"
#include "models/tmsimulator_place.h"
#include "models/tmxglscene_impexp.h"

namespace {

// Nodes already warned about a zero or invalid scale in this export.
std::unordered_set<const igame_node*>& WarnedNodes() {
  // One set for the whole process. ExportGeometry empties it through ForgetScaleWarnings at the
  // start of each export, so each node is warned about at most once per export.
  static std::unordered_set<const igame_node*> nodes;
  return nodes;
}

void LogExport(const tmliteral& format, const tmlog_argument_list& arguments) {
  // Every plain export log line goes through here with false as the first argument;
  // FiniteTransform and LeaveOutAnimation pass true instead.
  tmlog::Write(false, "export", format, arguments);
}

// The name of a scene node met among an object's dependents.
// FindNodesProc keeps only dependents that answer the scene-node kind: host nodes.
tmstring DependentNodeName(ReferenceTarget* dependent) {
  host_node* node = static_cast<host_node*>(dependent);
  return node != nullptr ? orvexexp_host_text::From(node->GetName()) : tmstring();
}

// A null node gives an empty name, so callers can log it without a check.
tmstring NodeName(igame_node* node) { return node != nullptr ? orvexexp_host_text::From(node->GetName()) : tmstring(); }

}  // namespace

// --- dependents --------------------------------------------------------------------

FindNodesProc::~FindNodesProc() { nodes.Free(); }

int FindNodesProc::VisitDependent(ReferenceTarget* dependent) {
  // tmboundary::Call is given the function name and DEP_ENUM_CONTINUE as the answer to fall back
  // on.
  return tmboundary::Call("FindNodesProc::VisitDependent", DEP_ENUM_CONTINUE, [&]() {
    // Null dependents and anything that is not a scene node are passed over, and their own
    // dependents are still visited.
    if (dependent == nullptr || dependent->GetKindQuery() != REF_KIND_SCENE_NODE) return DEP_ENUM_CONTINUE;
    // Appends one pointer and lets the table grow 4 entries at a time.
    nodes.Append(1, &dependent, 4);
    return DEP_ENUM_SKIP;
  });
}

// --- matrices and log helpers ----------------------------------------------------------

tmmatrix4t<double> orvexexp::MatrixFromGMatrix(const GMatrix& matrix, igame_node* node) {
  const Point3 scaling = matrix.Scaling();
  const float s[3] = {scaling.x, scaling.y, scaling.z};
  bool bad_scale = false;
  // FromRows reports a zero or invalid axis scale through bad_scale and builds the matrix either
  // way.
  tmmatrix4t<double> m = orvexexp_matrix::FromRows(matrix.GetData(), s, &bad_scale);
  if (bad_scale && node != nullptr) {
    // insert answers false for a node already warned in this export, so nothing more is logged. A
    // null node, as RecordBone passes for its orientation, never warns.
    if (!WarnedNodes().insert(node).second) return m;
    const tmstring name = NodeName(node);
    tmlog_argument_list arguments;
    arguments.AddString(&name);
    tmlog::Write(false, "export", "WARNING:  node '%s' has a zero or invalid scale; its axes are written unscaled\n",
                 arguments);
  }
  return m;
}

void orvexexp::ForgetScaleWarnings() { WarnedNodes().clear(); }

bool orvexexp::FiniteTransform(const GMatrix& matrix, const tmstring& name) {
  // A finite matrix returns true with nothing logged. Otherwise the object is reported in the log
  // and as an ERROR summary line, and the caller drops it.
  if (orvexexp_matrix::IsFinite(matrix.GetData())) return true;
  tmlog_argument_list arguments;
  arguments.AddString(&name);
  tmlog::Write(true, "export", "('%s' has a transform that is not a finite number: the object is left out)\n",
               arguments);
  tmstring line("ERROR:  '");
  line.Append(name);
  line.AppendLiteral("' has a transform that is not a finite number: left out\n");
  AddSummaryLine(line);
  return false;
}

void orvexexp::LeaveOutAnimation(const tmstring& name) {
  tmlog_argument_list arguments;
  arguments.AddString(&name);
  tmlog::Write(true, "export",
               "('%s' has a bone position or animation key that is not a finite number: its animation is left out)\n",
               arguments);
  tmstring line("ERROR:  '");
  line.Append(name);
  line.AppendLiteral("' has animation that is not a finite number: left out\n");
  AddSummaryLine(line);
}

void orvexexp::LogStringInt(const tmliteral& format, const tmstring& text, int64_t value) {
  tmlog_argument_list arguments;
  arguments.AddString(&text).AddInt64(value);
  LogExport(format, arguments);
}

void orvexexp::LogDoubles3(const tmliteral& format, double a, double b, double c) {
  tmlog_argument_list arguments;
  arguments.AddFloat64(a).AddFloat64(b).AddFloat64(c);
  LogExport(format, arguments);
}

void orvexexp::LogFloats3(const tmliteral& format, float a, float b, float c) {
  LogDoubles3(format, static_cast<double>(a), static_cast<double>(b), static_cast<double>(c));
}

void orvexexp::LogStrings2(const tmliteral& format, const tmstring& first, const tmstring& second) {
  tmlog_argument_list arguments;
  arguments.AddString(&first).AddString(&second);
  LogExport(format, arguments);
}

// With options.scale at 100, f is 0.01, so a translation of 250 host units is logged as 2.5.
double orvexexp::UnitFactor() const { return static_cast<double>(options.scale) * 0.0001; }

// --- the walk --------------------------------------------------------------------------

void orvexexp::WalkNode(IGameScene* scene, igame_node* node, tmslist<orvexexp_node>& records, int depth) {
  // Depth first, parents before children, children in host order, without
  // recursion: a hierarchy may be as deep as the artist made it.
  struct pending {
    igame_node* node;
    int depth;
  };
  tmslist<pending> stack;
  // For a root A with children B and C, A is recorded, then C and B are pushed. B is popped next,
  // and its whole subtree is finished before C.
  stack.PushBack(pending{node, depth});
  while (!stack.IsEmpty()) {
    const pending next = stack[stack.Count() - 1];
    stack.PopBack();
    // Null entries, whether from the caller or from GetChild, are skipped without ending the walk.
    if (next.node == nullptr) continue;
    RecordNode(next.node, records, next.depth);
    // Children are pushed last first, so that the first is taken next.
    for (int i = next.node->GetChildCount(); i-- > 0;) stack.PushBack(pending{next.node->GetChild(i), next.depth + 1});
  }
}

void orvexexp::RecordNode(igame_node* node, tmslist<orvexexp_node>& records, int depth) {
  // f only scales the logged description lines; the records keep host units.
  const double f = UnitFactor();
  // A node without an IGame object records nothing. Kinds other than helper, bone, camera, light,
  // mesh and external reference record nothing either.
  if (IGameObject* object = node->GetIGameObject()) {
    const int kind = object->GetKind();
    // Helpers are recorded even when their node is excluded, since this branch comes before the
    // IsExcluded test.
    if (kind == igame_kind_helper) {
      orvexexp_node record;
      record.node = node;
      record.name = NodeName(node);
      // This call may log the scale warning. ExportGeometry's later conversion of the same node
      // then stays silent.
      record.transform = MatrixFromGMatrix(object->GetIGameObjectTM(), node);
      const double p[3] = {record.transform.m[12], record.transform.m[13], record.transform.m[14]};
      tmlog_argument_list arguments;
      arguments.AddString(&record.name).AddVector3(p).AddInt64(node->GetChildCount());
      LogExport("helper object '%s':  p=(%.3f)  childs=%u\n", arguments);
      // The name is copied here because record is moved into the list on the next line.
      const tmstring name = record.name;
      orvexexp_append(records, static_cast<orvexexp_node&&>(record));
      if (working_export_type == orvexexp_type_aircraft) {
        const GMatrix tm = object->GetIGameObjectTM();
        const Point3 t = tm.Translation();
        const Matrix3 axes = tm.ExtractMatrix3();
        tmsimulator_place::LogString("// HELPER %s\n", orvexexp_names::ReplaceBlanks(name));
        // The position is scaled by f, while the three axis rows stay as the host gives them.
        LogDoubles3("<[tmvector3f][Position][ %.4f %.4f %.4f ]>\n", t.x * f, t.y * f, t.z * f);
        for (int row = 0; row < 3; ++row) {
          const Point3 axis = axes.GetRow(row);
          LogFloats3("<[tmvector3f][Axis][ %.4f %.4f %.4f ]>\n", axis.x, axis.y, axis.z);
        }
      }
    }
    // Bones go to bone_list rather than to records, and they are collected from excluded nodes
    // too.
    if (kind == igame_kind_bone) RecordBone(node, object, f);
    if (!node->IsExcluded()) {
      if (kind == igame_kind_camera || kind == igame_kind_light) {
        orvexexp_node record;
        record.node = node;
        // Cameras and lights keep only their node, with an empty name and an identity transform.
        orvexexp_append(records, static_cast<orvexexp_node&&>(record));
      } else if (kind == igame_kind_mesh || kind == igame_kind_xref) {
        RecordMesh(node, object, kind, records, depth, f);
      }
    }
  }
}

void orvexexp::RecordBone(igame_node* node, IGameObject* object, double f) {
  // Blanks become "_" in every log and summary line about this bone.
  const tmstring name = orvexexp_names::ReplaceBlanks(NodeName(node));
  // A bone whose rest transform or keys hold a number that is not finite is
  // left out of the bone list, as an object with such a transform is left out
  // of the geometry file: bones below it then find no parent.
  const GMatrix tm = object->GetIGameObjectTM();
  if (!FiniteTransform(tm, name)) return;
  const Point3 t = tm.Translation();
  orvexexp_bone bone;
  // The id equals bone_list.Count() before the append, so appended bones are numbered 0, 1, 2 in
  // walk order.
  bone.id = static_cast<uint32_t>(bone_list.Count());
  bone.host_node_id = node->GetNodeId();
  bone.base_position.time = 0;
  bone.base_position.position = tmvector3t<double>{t.x * f, t.y * f, t.z * f};
  // Without its node: the scale warning, if any, belongs after the bone's
  // first lines, where the matrix is logged.
  bone.base_position.orientation =
      tmquaternion<double>::FromRotationMatrix(MatrixFromGMatrix(tm, nullptr).GetMatrix3());
  // The time-0 pose is checked before any bone line is logged, so a bad rest pose writes no
  // element lines.
  if (!orvexexp_sampling::IsFinite(bone.base_position)) {
    LeaveOutAnimation(name);
    return;
  }

  tmmodule::LogUInt("<[bone][element][%u]\n", bone_list.Count());
  tmsimulator_place::LogString("    <[string8][Name][%s]>\n", name);
  // A bone whose node has no parent writes no Parent line.
  if (igame_node* parent = node->GetParent()) {
    const uint32_t parent_id = parent->GetNodeId();
    const orvexexp_bone* found = nullptr;
    // Only bones already appended are searched. The walk records parents first, so a parent bone
    // is found unless it was itself left out or is not a bone.
    for (const orvexexp_bone& known : bone_list) {
      if (known.host_node_id == parent_id) {
        found = &known;
        break;
      }
    }
    if (found != nullptr) {
      // Parent holds the parent's bone id, which is its list index, and not its host node id.
      tmsystimer::LogInt("    <[uint32][Parent][%d]>\n", found->id);
    } else {
      // The \? keeps the two question marks from forming a trigraph with the parenthesis.
      LogStringInt("    //could not find parent: %s (node id ?\?(%d))\n", orvexexp_names::ReplaceBlanks(NodeName(parent)),
                   parent_id);
    }
  }
  const tmmatrix4t<double> rotation = MatrixFromGMatrix(tm, node);
  // R0 is the already scaled position. X0, Y0 and Z0 are the first three rows of the unscaled
  // rotation matrix.
  LogDoubles3("    <[tmvector3d][R0][ %.4f %.4f %.4f ]>\n", bone.base_position.position.x,
              bone.base_position.position.y, bone.base_position.position.z);
  LogDoubles3("    <[tmvector3d][X0][ %.4f %.4f %.4f ]>\n", rotation.m[0], rotation.m[1], rotation.m[2]);
  LogDoubles3("    <[tmvector3d][Y0][ %.4f %.4f %.4f ]>\n", rotation.m[4], rotation.m[5], rotation.m[6]);
  LogDoubles3("    <[tmvector3d][Z0][ %.4f %.4f %.4f ]>\n", rotation.m[8], rotation.m[9], rotation.m[10]);
  tmmodule::Log(">\n");
  // Unanimated bones keep only their base position. Animated ones are sampled over the tick range
  // ExportGeometry read before the walk, and the whole bone is dropped if any sample is not
  // finite.
  if (node->IsAnimated()) {
    SampleBoneAnimation(bone, start_tick, end_tick, f, node);
    if (!orvexexp_sampling::IsFinite(bone.frame_data_list)) {
      LeaveOutAnimation(name);
      return;
    }
  }
  orvexexp_append(bone_list, static_cast<orvexexp_bone&&>(bone));
}

void orvexexp::RecordMesh(igame_node* node, IGameObject* object, int kind, tmslist<orvexexp_node>& records,
                          int depth, double f) {
  const tmstring name = orvexexp_names::ReplaceBlanks(NodeName(node));
  {
    // A missing host object leads to a null target, which DependentNodes caches without walking.
    host_object* host = object->GetMaxObject();
    ReferenceTarget* target = host != nullptr ? host->GetReferenceTarget() : nullptr;
    const orvexexp_dependents& dependents = DependentNodes(target);
    const int found = dependents.count;
    // An external reference is logged whenever its object has at least one dependent node. A plain
    // mesh is logged only when two or more nodes show its object.
    if (found >= 1) {
      const tmstring& orig = dependents.last_name;
      if (kind == igame_kind_xref) {
        LogStrings2("XREF      detected:  name=%s  orig_name=%s\n", name, orig);
      } else if (found > 1) {
        // orig is the name of the last node the dependents walk found. When it equals this node's
        // name, the node is logged as REFERENCE PARENT.
        if (orig == name) {
          LogStrings2("REFERENCE PARENT detected:  name=%s  orig_name=%s\n", name, orig);
        } else {
          LogStrings2("REFERENCE detected:  name=%s  orig_name=%s\n", name, orig);
        }
      }
    }
    // Four blanks per hierarchy level are logged before whatever follows.
    for (int i = 0; i < depth; ++i) tmmodule::Log("    ");
    if (working_export_type == orvexexp_type_aircraft) LogHingedBody(node, name, f);
  }
  orvexexp_node record;
  record.node = node;
  record.name = name;
  orvexexp_append(records, static_cast<orvexexp_node&&>(record));
  // Releases the object RecordNode fetched. The record keeps only the node and name, and
  // ExportGeometry asks the node for its object again.
  node->ReleaseIGameObject();
}

const orvexexp_dependents& orvexexp::DependentNodes(ReferenceTarget* target) {
  // Every node that shows an object asks for the same answer: walk each
  // object's dependents once per export.
  const auto known = dependents_seen.find(target);
  // A target already seen in this export is answered from the cache, which ExportGeometry clears
  // at the start of each export.
  if (known != dependents_seen.end()) return known->second;
  // The entry is created before any walk, so a null target is cached as well and returned at once.
  orvexexp_dependents& dependents = dependents_seen[target];
  if (target == nullptr) return dependents;
  FindNodesProc finder;
  target->DoEnumDependents(&finder);
  dependents.count = finder.nodes.Count();
  if (dependents.count >= 1) {
    // Only the last node found is named, while count covers all of them.
    dependents.last_name = orvexexp_names::ReplaceBlanks(DependentNodeName(finder.nodes[dependents.count - 1]));
  }
  return dependents;
}

void orvexexp::LogHingedBody(igame_node* node, const tmstring& name, double f) {
  host_node* host = node->GetHostNode();
  if (host == nullptr) return;
  // Uses the host node transform at time 0, not the IGame object transform that helpers and bones
  // use.
  const GMatrix tm(host->GetNodeTM(0));
  Matrix3 rotation;
  // Only the rotation part becomes the logged axes; the pivot is the translation scaled by f.
  tm.Rotation().MakeMatrix(rotation);
  const Point3 pivot = tm.Translation();
  tmmodule::Log("    <[string8][object][hingedbodygraphics]\n");
  tmsimulator_place::LogString("        <[string8][Name][%s]>\n", name);
  tmmodule::Log("        <[string8][RigidBody][Fuselage]>\n");
  tmsimulator_place::LogString("        <[string8][GeometryList][ %s ]>\n", name);
  tmmodule::Log("        <[uint32][PositionID][Fuselage.R]>\n");
  tmmodule::Log("        <[uint32][OrientationID][Fuselage.Q]>\n");
  for (int row = 0; row < 3; ++row) {
    const Point3 axis = rotation.GetRow(row);
    LogFloats3("        <[tmvector3f][Axis][ %.4f %.4f %.4f ]>\n", axis.x, axis.y, axis.z);
  }
  LogDoubles3("        <[tmvector3f][Pivot][ %.4f %.4f %.4f ]>\n", pivot.x * f, pivot.y * f, pivot.z * f);
  tmmodule::Log("        <[uint32][AngleID][ServoRightAileron.Position]>\n");
  tmmodule::Log("    >\n");
  tmmodule::Log("\n");
}

// --- the geometry export ---------------------------------------------------------------

namespace {

// Writes each record name followed by a blank on one GeometryList line, including the empty names
// of cameras and lights.
void LogRigidBody(const tmslist<orvexexp_node>& records) {
  tmmodule::Log("\n\n");
  tmmodule::Log("    <[string8][object][rigidbodygraphics]\n");
  tmmodule::Log("        <[string8][RigidBody][Fuselage]>\n");
  tmmodule::Log("        <[string8][GeometryList][ ");
  for (const orvexexp_node& record : records) tmsimulator_place::LogString("%s ", record.name);
  tmmodule::Log("]>\n");
  tmmodule::Log("        <[uint32][PositionID][Fuselage.R]>\n");
  tmmodule::Log("        <[uint32][OrientationID][Fuselage.Q]>\n");
  tmmodule::Log("    >\n");
  tmmodule::Log("\n\n");
}

void Progress(Interface* host, int percent) {
  // Without a host interface, no progress is reported.
  if (host != nullptr) host->ProgressUpdate(percent);
}

}  // namespace

orvexexp_geometry_result orvexexp::ExportGeometry(bool selected_only, const tmstring& file_name,
                                                  const tmstring& text_name, uint64_t& materials) {
  orvexexp_geometry_result result;
  materials = 0;
  IGameScene* scene = GetIGameInterface();
  // Without a scene, nothing is written, materials stays 0 and the animation result keeps its
  // default.
  if (scene == nullptr) {
    tmcompress::LogError("(no scene to export)\n");
    result.geometry_written = false;
    return result;
  }
  // Both per-export caches are reset before the scene is initialised, so warnings and dependent
  // counts from an earlier export do not carry over.
  ForgetScaleWarnings();
  dependents_seen.clear();
  scene->Initialise(selected_only);
  scene->SetStaticFrame(0);

  // These must be set before the walk, because RecordBone samples bone animation over them.
  start_tick = scene->GetStartTick();
  end_tick = scene->GetEndTick();
  duration = orvexexp_sampling::Duration(start_tick, end_tick);
  {
    tmlog_argument_list arguments;
    arguments.AddInt64(start_tick).AddInt64(end_tick).AddInt64(scene->GetTicksPerFrame()).AddFloat64(duration);
    LogExport("scene: %u %u -> ticks %u  duration=%.2fs\n", arguments);
  }

  orvexexp_material_records records;
  const int material_count = scene->GetRootMaterialCount();
  for (int i = 0; i < material_count; ++i) {
    // Null root materials are skipped.
    if (igame_material* material = scene->GetRootMaterial(i)) ConvertMaterialByClass(material, records);
  }
  // Materials are merged once, before any mesh is converted against them.
  records.Merge();

  tmslist<orvexexp_node> nodes;
  const int top = scene->GetTopLevelNodeCount();
  // Each top-level node starts a walk at depth 0, and the records of all walks accumulate in one
  // list in walk order.
  for (int i = 0; i < top; ++i) WalkNode(scene, scene->GetTopLevelNode(i), nodes, 0);

  // The rigid body names every recorded node, so it can only be logged after the whole walk.
  if (working_export_type == orvexexp_type_aircraft) LogRigidBody(nodes);

  const double f = UnitFactor();
  tmxglscene_impexp exchange;
  tmslist<orvexexp_node> helpers;
  const uint64_t n = nodes.Count();
  for (uint64_t i = 0; i < n; ++i) {
    orvexexp_node& record = nodes[i];
    // Each record's object is fetched again here and released at the end of this pass.
    if (IGameObject* object = record.node->GetIGameObject()) {
      const int kind = object->GetKind();
      if (kind == igame_kind_mesh) {
        // A skipped mesh leaves only an INFO summary line.
        if (orvexexp_names::IsSkippedMesh(record.name)) {
          tmstring line("INFO:  skipping object '");
          line.Append(record.name);
          line.AppendLiteral("'\n");
          AddSummaryLine(line);
        } else {
          tmxglgeometry_impexp geometry = ConvertMesh(static_cast<igame_mesh*>(object), record.name, records);
          // A mesh that converts to no patches is dropped without a message and takes no id.
          if (!geometry.patch_list.IsEmpty()) {
            // Ids count from 1000 in append order: the first geometry is 1000, the third 1002.
            geometry.id = static_cast<int32_t>(exchange.geometry_list.Count() + 1000);
            const bool skinned = geometry.skinned;
            const tmstring name = geometry.name;
            // Capacity grows by x 3/2 + 4 before the append, as in orvexexp_append: from 0 to 4,
            // then 10, then 19.
            if (exchange.geometry_list.Count() == exchange.geometry_list.Capacity()) {
              exchange.geometry_list.Reserve(exchange.geometry_list.Capacity() * 3 / 2 + 4);
            }
            exchange.AppendGeometry(static_cast<tmxglgeometry_impexp&&>(geometry));
            // Only unskinned geometry in a scene with a non-empty tick range gets a node track.
            if (end_tick > start_tick && !skinned) {
              tmxgl_animation_sequence track;
              track.geometry_name_list.PushBack(name);
              track.geometry_name = name;
              SampleNodeAnimation(track, start_tick, end_tick, f, record.node);
              // The geometry stays; only its track is left out.
              if (orvexexp_sampling::IsFinite(track.frame_data_list)) {
                orvexexp_append(track_list, static_cast<tmxgl_animation_sequence&&>(track));
              } else {
                LeaveOutAnimation(name);
              }
            }
          }
        }
      } else if (kind == igame_kind_helper && FiniteTransform(object->GetIGameObjectTM(), record.name)) {
        // Helpers with a non-finite transform were already reported by FiniteTransform. The others
        // are kept with their unscaled transform for the virtual pass below.
        orvexexp_node helper;
        helper.node = record.node;
        helper.name = record.name;
        helper.transform = MatrixFromGMatrix(object->GetIGameObjectTM(), record.node);
        const double p[3] = {helper.transform.m[12], helper.transform.m[13], helper.transform.m[14]};
        tmlog_argument_list arguments;
        arguments.AddString(&helper.name).AddVector3(p);
        LogExport("helper object '%s':  p=(%.2f)\n", arguments);
        orvexexp_append(helpers, static_cast<orvexexp_node&&>(helper));
      }
      record.node->ReleaseIGameObject();
    }
    // Covers 0 to 50 percent over the nodes: with n = 10, node 5 reports 25. The loop never runs
    // when n is 0, so the divisor is never zero here.
    Progress(host_interface, static_cast<int>(static_cast<float>(i) / static_cast<float>(n) * 50.0f));
  }

  for (const orvexexp_node& helper : helpers) {
    // Only helpers whose name IsVirtualHelper accepts become virtual geometry, and they are
    // appended after all meshes.
    if (!orvexexp_names::IsVirtualHelper(helper.name)) continue;
    tmxglgeometry_virtual_impexp record;
    record.name = helper.name;
    record.matrix = helper.transform;
    exchange.AppendVirtual(static_cast<tmxglgeometry_virtual_impexp&&>(record));
  }

  // ListInUse fills the exchange's material list, and its answer is handed back through materials.
  materials = records.ListInUse(exchange.material_list);
  Progress(host_interface, 75);

  // Save writes the text twin only after the geometry file; when the geometry
  // file fails, the user's earlier files stay as they were and no animation
  // file of the new scene is written beside them.
  result.geometry_written = exchange.Save(file_name, text_name);
  // For other export types, result.animation keeps kNotDue.
  if (result.geometry_written && working_export_type == orvexexp_type_aircraft) {
    result.animation =
        tmxgl_animation::ExportFiles(working_export_type, file_name, duration, bone_list, track_list);
  }

  // The exchange and material list are cleared, then the objects held by records.owner are
  // destroyed.
  exchange.Clear();
  records.list.Clear();
  records.owner.DestroyAll();
  return result;
}
