/*
 * Samples a node's world transform at each tick the sampling helper gives for a frame range and
 * turns every sample into a key. Bones keep absolute world transforms, while node tracks store
 * each transform relative to the node's transform at the start tick. Both take the scale out of
 * the axes through MatrixFromGMatrix, pass unit_factor on to the key, and time each key from the
 * range's start.
 */
#include "max/orvexexp.h"
#include "max/orvexexp_walk.h"
#include "max/orvexexp_sampling.h"

void orvexexp::SampleBoneAnimation(orvexexp_bone& bone, int32_t start, int32_t end, double unit_factor,
                                   igame_node* node) {
  const tmslist<int32_t> ticks = orvexexp_sampling::Ticks(start, end);
  for (int32_t tick : ticks) {
    // The bone key holds the absolute world transform at this tick.
    const tmmatrix4t<double> r = MatrixFromGMatrix(node->GetWorldTM(tick), node);
    orvexexp_sampling::AppendKey(bone.frame_data_list,
                                 orvexexp_sampling::Key(r, unit_factor, orvexexp_sampling::KeyTime(tick, start)));
  }
}

void orvexexp::SampleNodeAnimation(tmxgl_animation_sequence& track, int32_t start, int32_t end, double unit_factor,
                                   igame_node* node) {
  const tmmatrix4t<double> first = MatrixFromGMatrix(node->GetWorldTM(start), node);
  // A start transform that cannot be inverted leaves the identity: the keys
  // are then the node's absolute transforms.
  tmmatrix4t<double> inverse;
  first.Invert(inverse);
  const tmslist<int32_t> ticks = orvexexp_sampling::Ticks(start, end);
  for (int32_t tick : ticks) {
    const tmmatrix4t<double> m = MatrixFromGMatrix(node->GetWorldTM(tick), node);
    // Combines each sample with the inverse start transform, so the key at the start tick comes
    // out as the identity when the start could be inverted.
    const tmmatrix4t<double> r = m.Multiply(inverse);
    orvexexp_sampling::AppendKey(track.frame_data_list,
                                 orvexexp_sampling::Key(r, unit_factor, orvexexp_sampling::KeyTime(tick, start)));
  }
}
