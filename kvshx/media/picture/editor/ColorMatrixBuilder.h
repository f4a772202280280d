#pragma once
// CColorMatrixBuilder: a 5 × 5 colour matrix in the platform's convention (a
// colour is the row vector (r, g, b, a, 1), components 0 to 1, multiplied
// from the left), built step by step; and the picture editor's
// colour-adjustment transform of brightness, contrast, saturation and gamma,
// used for the colour dialog's preview and for the picture itself.
#include "platform/image/Draw.h"

namespace kvshx {

class CColorMatrixBuilder {
 public:
  CColorMatrixBuilder() { Reset(); }

  // The identity.
  void Reset();
  // Order 0 puts `other` first (result = other × current), order 1 last
  // (result = current × other). Only the first four columns are
  // recomputed; the fifth keeps its values.
  void Multiply(const plat::ColorMatrix& other, int order);
  void Scale(float r, float g, float b, float a, int order);
  void Translate(float r, float g, float b, float a, int order);
  // Mixes the colour towards its grey of weights 0.3086, 0.6094, 0.082:
  // 0 grey, 1 unchanged, above 1 more saturated.
  void Saturate(float s, int order);

  [[nodiscard]] const plat::ColorMatrix& GetMatrix() const { return matrix_; }

  static constexpr float kRedWeight = 0.3086f;
  static constexpr float kGreenWeight = 0.6094f;
  static constexpr float kBlueWeight = 0.082f;

 private:
  plat::ColorMatrix matrix_;
};

// A contrast other than 1 with a brightness of exactly 0 takes 0.05 as
// brightness; any other brightness stays.
[[nodiscard]] float AdjustedBrightness(float brightness, float contrast);

// M = T(β) × S(c) × Sat(s) with the brightness tweak, gamma γ, mirrored
// edges, high-quality bilinear.
[[nodiscard]] plat::DrawOptions MakeColorAdjustment(float brightness, float contrast, float saturation, float gamma);

}  // namespace kvshx
