/*
 * Composes one colour matrix from scale, offset and saturation steps, each built as a small matrix
 * and passed to Multiply. MakeColorAdjustment runs them in a fixed order and returns the product
 * with the gamma as draw options.
 */
#include "kvshx/media/picture/editor/ColorMatrixBuilder.h"

#include "kvshx/media/picture/editor/PictureHolder.h"

namespace kvshx {

void CColorMatrixBuilder::Reset() { matrix_ = plat::ColorMatrix::Identity(); }

void CColorMatrixBuilder::Multiply(const plat::ColorMatrix& other, int order) {
  // One of the two refers to matrix_, so the sums go to a separate result; writing in place would
  // spoil entries still to be read.
  const auto& left = order == 0 ? other.m : matrix_.m;
  const auto& right = order == 0 ? matrix_.m : other.m;
  plat::ColorMatrix result = matrix_;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 5; ++k) sum += left[i][k] * right[k][j];
      result.m[i][j] = sum;
    }
  matrix_ = result;
}

void CColorMatrixBuilder::Scale(float r, float g, float b, float a, int order) {
  plat::ColorMatrix s = plat::ColorMatrix::Identity();
  s.m[0][0] = r;
  s.m[1][1] = g;
  s.m[2][2] = b;
  s.m[3][3] = a;
  Multiply(s, order);
}

void CColorMatrixBuilder::Translate(float r, float g, float b, float a, int order) {
  plat::ColorMatrix t = plat::ColorMatrix::Identity();
  t.m[4][0] = r;
  t.m[4][1] = g;
  t.m[4][2] = b;
  t.m[4][3] = a;
  Multiply(t, order);
}

void CColorMatrixBuilder::Saturate(float s, int order) {
  const float rest = 1.0f - s;
  // The three weights add up to 1, so each colour column of the matrix does too, and a grey stays
  // the same grey at any s.
  const float weights[3] = {kRedWeight * rest, kGreenWeight * rest, kBlueWeight * rest};
  plat::ColorMatrix sat = plat::ColorMatrix::Identity();
  // Row i is what input component i gives each output component.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sat.m[i][j] = weights[i] + (i == j ? s : 0.0f);
  Multiply(sat, order);
}

float AdjustedBrightness(float brightness, float contrast) {
  return contrast != 1.0f && brightness == 0.0f ? 0.05f : brightness;
}

plat::DrawOptions MakeColorAdjustment(float brightness, float contrast, float saturation, float gamma) {
  const float beta = AdjustedBrightness(brightness, contrast);
  CColorMatrixBuilder builder;
  builder.Scale(contrast, contrast, contrast, 1.0f, 0);
  // With row vectors the offset acts before the scale: brightness 0 and contrast 2 give beta 0.05,
  // so 0.5 becomes (0.5 + 0.05) × 2 = 1.1 before saturation.
  builder.Translate(beta, beta, beta, 0.0f, 0);
  builder.Saturate(saturation, 1);
  plat::DrawOptions options = PictureDrawOptions();
  options.matrix = builder.GetMatrix();
  options.gamma = gamma;
  return options;
}

}  // namespace kvshx
