// The interface pictures, drawn with Qt's painter: one table of files,
// each naming what it shows, its size and its look.
#include "kvshx/shell/InterfaceArt.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <string>
#include <system_error>

#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

// The order matters: IsButton takes the values up to Settings as buttons. A new button belongs
// before Settings and another picture after it; on the wrong side it would reach the wrong drawing
// routine and come out without its motif.
enum class Art {
  // buttons
  RotateLeft, RotateRight, Light, Save, SaveAs, Cancel, Delete, Restore, AutoFit, Play, Pause, Stop, SoundOn, SoundOff,
  Sync, AddFiles, About, Connect, RemovePhone, Settings,
  // the rest
  Texture, TextureBlue, TextureViolet, Gradient, TopBand, BottomBand, Speaker, SideLogo, PaneLogo, InfoLogo,
  VolumeBar, VolumeThumb, SelectionMarker, PlayTag, Display, SliderBack, PositionBar, PositionThumb, ZoomStrip
};

// Looks: a button's four states; the other pictures use Normal or Disabled.
enum class Look { Normal, Pressed, Disabled, Hover };

// One picture: the name it is looked up and saved under, its motif and look, and its size in
// pixels. The name is only a view, so it must refer to text that outlives the table, as the
// literals below do.
struct ArtFile {
  std::u16string_view file;
  Art art;
  Look look;
  int width, height;
};

// Button sides in pixels. kSide by kSideH is the one pair that is not square; Glyph fits the mark
// to the shorter side there.
constexpr int kPane = 24, kPlayer = 28, kSide = 48, kSideH = 30, kAbout = 20, kInfo = 60;

// The buttons' files: the four looks in the order normal, pressed, disabled, hover.
#define NUV_ART_BUTTON(n, p, d, h, art, w, ht) \
  {n, art, Look::Normal, w, ht}, {p, art, Look::Pressed, w, ht}, {d, art, Look::Disabled, w, ht}, {h, art, Look::Hover, w, ht}

// FindArt stops at the first matching name, so names must stay unique: a repeated one would hide
// the later row, and on disk the later picture would replace the earlier. A new row is enough for
// a picture to be listed, drawn on request and written, provided Glyph or DrawOther has a case for
// its art.
const ArtFile kArtFiles[] = {
    NUV_ART_BUTTON(u"rotltnor.png", u"rotltdow.png", u"rotltdis.png", u"rotltove.png", Art::RotateLeft, kPane, kPane),
    NUV_ART_BUTTON(u"rotrtnor.png", u"rotrtdow.png", u"rotrtdis.png", u"rotrtove.png", Art::RotateRight, kPane, kPane),
    NUV_ART_BUTTON(u"lightnor.png", u"lightdow.png", u"lightdis.png", u"lightove.png", Art::Light, kPane, kPane),
    NUV_ART_BUTTON(u"save_nor.png", u"save_dow.png", u"save_dis.png", u"save_ove.png", Art::Save, kPane, kPane),
    NUV_ART_BUTTON(u"saveasno.png", u"saveasdo.png", u"saveasdi.png", u"saveasov.png", Art::SaveAs, kPane, kPane),
    NUV_ART_BUTTON(u"cancelno.png", u"canceldo.png", u"canceldi.png", u"cancelov.png", Art::Cancel, kPane, kPane),
    NUV_ART_BUTTON(u"btsuppno.png", u"btsuppdo.png", u"btsuppdi.png", u"btsuppov.png", Art::Delete, kPane, kPane),
    NUV_ART_BUTTON(u"btrestno.png", u"btrestdo.png", u"btrestdi.png", u"btrestov.png", Art::Restore, kPane, kPane),
    NUV_ART_BUTTON(u"selautno.png", u"selautdo.png", u"selautdi.png", u"selautov.png", Art::AutoFit, kPane, kPane),
    NUV_ART_BUTTON(u"play_nor.png", u"play_dow.png", u"play_dis.png", u"play_ove.png", Art::Play, kPlayer, kPlayer),
    NUV_ART_BUTTON(u"pause_no.png", u"pause_do.png", u"pause_di.png", u"pause_ov.png", Art::Pause, kPlayer, kPlayer),
    NUV_ART_BUTTON(u"stop_nor.png", u"stop_dow.png", u"stop_dis.png", u"stop_ove.png", Art::Stop, kPlayer, kPlayer),
    NUV_ART_BUTTON(u"muteofno.png", u"muteofdo.png", u"muteofdi.png", u"muteofov.png", Art::SoundOn, kPane, kPane),
    NUV_ART_BUTTON(u"muteonno.png", u"muteondo.png", u"muteondi.png", u"muteonov.png", Art::SoundOff, kPane, kPane),
    NUV_ART_BUTTON(u"btsync.png", u"btsyncdo.png", u"btsyncdi.png", u"btsyncov.png", Art::Sync, kSide, kSideH),
    NUV_ART_BUTTON(u"btmul.png", u"btmuldow.png", u"btmuldis.png", u"btmulove.png", Art::AddFiles, kSide, kSideH),
    NUV_ART_BUTTON(u"btabouno.png", u"btaboudo.png", u"btaboudi.png", u"btabouov.png", Art::About, kAbout, kAbout),
    // The info panel's buttons have three looks: normal, hover, disabled.
    {u"btconnno.png", Art::Connect, Look::Normal, kInfo, kInfo},
    {u"btconnov.png", Art::Connect, Look::Hover, kInfo, kInfo},
    {u"btconndi.png", Art::Connect, Look::Disabled, kInfo, kInfo},
    {u"btsuptel.png", Art::RemovePhone, Look::Normal, kInfo, kInfo},
    {u"btsupov.png", Art::RemovePhone, Look::Hover, kInfo, kInfo},
    {u"btsuptdi.png", Art::RemovePhone, Look::Disabled, kInfo, kInfo},
    {u"btpara.png", Art::Settings, Look::Normal, kInfo, kInfo},
    {u"btparaov.png", Art::Settings, Look::Hover, kInfo, kInfo},
    {u"btparadi.png", Art::Settings, Look::Disabled, kInfo, kInfo},
    {u"mat_fond.jpg", Art::Texture, Look::Normal, 64, 64},
    {u"matfdblu.jpg", Art::TextureBlue, Look::Normal, 64, 64},
    {u"matfdvio.jpg", Art::TextureViolet, Look::Normal, 64, 64},
    {u"deg.png", Art::Gradient, Look::Normal, 8, 256},
    {u"bandhaut.png", Art::TopBand, Look::Normal, 64, 24},
    {u"bandbas.png", Art::BottomBand, Look::Normal, 1280, 56},  // wide: shown at its own width
    {u"speaker.png", Art::Speaker, Look::Normal, 16, 16},
    {u"teskor.png", Art::SideLogo, Look::Normal, 56, 20},
    {u"oem.png", Art::PaneLogo, Look::Normal, 56, 20},
    {u"dv_mm.png", Art::InfoLogo, Look::Normal, 200, 60},
    {u"fdvolume.png", Art::VolumeBar, Look::Normal, 100, 6},
    {u"fdvolumd.png", Art::VolumeBar, Look::Disabled, 100, 6},
    {u"cur_volu.png", Art::VolumeThumb, Look::Normal, 8, 16},
    {u"cur_vold.png", Art::VolumeThumb, Look::Disabled, 8, 16},
    {u"cur_sele.png", Art::SelectionMarker, Look::Normal, 9, 14},
    {u"cur_seld.png", Art::SelectionMarker, Look::Disabled, 9, 14},
    {u"tag_lect.png", Art::PlayTag, Look::Normal, 9, 9},
    {u"fdaffich.png", Art::Display, Look::Normal, 225, 30},
    {u"fdaffimg.png", Art::SliderBack, Look::Normal, 172, 36},
    {u"barlect2.png", Art::PositionBar, Look::Normal, 264, 14},
    {u"barlct2d.png", Art::PositionBar, Look::Disabled, 264, 14},
    {u"cur_lect.png", Art::PositionThumb, Look::Normal, 8, 14},
    {u"cur_lctd.png", Art::PositionThumb, Look::Disabled, 8, 14},
    {u"loupes.png", Art::ZoomStrip, Look::Normal, 9 * 32, 32},
};
#undef NUV_ART_BUTTON

const QColor kInk(5, 251, 202), kInkOff(200, 208, 212), kDeep(12, 61, 89), kPaneBlue(94, 159, 193),
    kLight(138, 185, 210), kLine(87, 142, 169);

// The base colour of a button's face: pressed is darker than normal and hover lighter, while
// disabled turns to grey.
QColor Fill(Look look) {
  switch (look) {
    case Look::Pressed: return QColor(12, 61, 89);
    case Look::Disabled: return QColor(138, 155, 165);
    case Look::Hover: return QColor(47, 122, 160);
    default: return QColor(31, 90, 124);
  }
}
// The mark's colour: grey when disabled, white under the mouse; a pressed button keeps the normal
// ink and differs by its face and the shift in DrawButton.
QColor InkOf(Look look) { return look == Look::Disabled ? kInkOff : look == Look::Hover ? QColor(255, 255, 255) : kInk; }

// The round-cornered face of a button, lit from the top.
void ButtonFace(QPainter& p, const QRectF& r, Look look) {
  QLinearGradient face(r.topLeft(), r.bottomLeft());
  const QColor base = Fill(look);
  // A raised face runs from a lighter top down to the base colour. Pressed turns this round, with
  // the base at the top and the lighter tone below, so the button looks sunk.
  face.setColorAt(0, look == Look::Pressed ? base : base.lighter(135));
  face.setColorAt(1, look == Look::Pressed ? base.lighter(120) : base);
  p.setPen(QPen(look == Look::Disabled ? QColor(110, 125, 135) : QColor(8, 40, 60), 1));
  p.setBrush(face);
  // The corner radius follows the shorter side: 4.8 for a 24 by 24 button, 6 for a 48 by 30 one.
  const qreal radius = std::min(r.width(), r.height()) / 5;
  // Half a pixel is taken off at each edge because the pen is centred on the outline: the 1 pixel
  // border then fills the outermost pixels instead of being half cut off and blurred.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// An arrowhead at `tip` pointing along `angle` (degrees, 0 to the right, y down).
void ArrowHead(QPainter& p, QPointF tip, qreal angle, qreal size, const QColor& ink) {
  const qreal a = angle * M_PI / 180;
  // The base of the head lies `size` behind the tip and reaches 0.6 of `size` to either side. With
  // an angle of 90 the base is above the tip, so the head points down.
  const QPointF back(tip.x() - size * std::cos(a), tip.y() - size * std::sin(a));
  const QPointF side(-std::sin(a) * size * 0.6, std::cos(a) * size * 0.6);
  QPolygonF head;
  head << tip << back + side << back - side;
  // The painter is left without a pen and with `ink` as its brush, so a caller that goes on
  // drawing lines must set its pen again.
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(head);
}

// A curved arrow: an arc of the circle in `box` from `start` over `span`
// degrees (Qt's counter-clockwise angles), its head at the end.
void CurvedArrow(QPainter& p, const QRectF& box, qreal start, qreal span, const QColor& ink, qreal width) {
  // The flat cap ends the line exactly at the arc's end; a round one would bulge out beside the
  // arrowhead.
  p.setPen(QPen(ink, width, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  // Qt takes arc angles in sixteenths of a degree: a span of 270 becomes 4320.
  p.drawArc(box, int(start * 16), int(span * 16));
  const qreal end = (start + span) * M_PI / 180;
  const QPointF c = box.center();
  // The sine is subtracted because Qt's arc angles run counter-clockwise while y grows downwards.
  const QPointF tip(c.x() + box.width() / 2 * std::cos(end), c.y() - box.height() / 2 * std::sin(end));
  // The tangent at the end, in screen angles (y down).
  const qreal tangent = -(start + span + (span > 0 ? 90 : -90));
  // The head follows the direction of travel. RotateLeft starts at -60 and spans 270, so it ends
  // at 210, at the lower left; the tangent is -(210 + 90) = -300, the same as 60, which points
  // down and to the right as a counter-clockwise turn does there.
  ArrowHead(p, tip, tangent, width * 2.2, ink);
}

// A loudspeaker seen from the side, mirrored about the middle height. The shape ends at 55% of the
// width of `r`; the rest stays empty.
void Speaker(QPainter& p, const QRectF& r, const QColor& ink) {
  const qreal x = r.left(), y = r.top(), w = r.width(), h = r.height();
  QPolygonF body;
  body << QPointF(x, y + h * 0.35) << QPointF(x + w * 0.25, y + h * 0.35) << QPointF(x + w * 0.55, y + h * 0.1)
       << QPointF(x + w * 0.55, y + h * 0.9) << QPointF(x + w * 0.25, y + h * 0.65) << QPointF(x, y + h * 0.65);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(body);
}

// A phone's outline with its screen and a keypad of three by three. The screen ends at 56% of the
// height and the keys start at 64%, so they do not touch. The painter is left with the ink pen and
// no brush.
void Phone(QPainter& p, const QRectF& r, const QColor& ink, const QColor& screen) {
  p.setPen(QPen(ink, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(r, r.width() / 6, r.width() / 6);
  p.fillRect(QRectF(r.left() + r.width() * 0.18, r.top() + r.height() * 0.14, r.width() * 0.64, r.height() * 0.42), screen);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      p.fillRect(QRectF(r.left() + r.width() * (0.2 + 0.22 * col), r.top() + r.height() * (0.64 + 0.1 * row),
                        r.width() * 0.14, r.height() * 0.05),
                 ink);
}

// What a button shows, in `r` (the face's inner square).
void Glyph(QPainter& p, Art art, const QRectF& r, const QColor& ink) {
  // Everything below is a fraction of the shorter side, so one drawing serves all button sizes. A
  // 24 pixel button has an inner square of 15.36; a 48 by 30 one leaves 30.72 by 12.72, so s is
  // 12.72.
  const qreal s = std::min(r.width(), r.height());
  const QPointF c = r.center();
  // The stroke is an eighth of the mark: 1.92 for a 24 pixel button, 4.8 for a 60 pixel one. Marks
  // smaller than 12 pixels keep 1.5 so that their lines stay visible.
  const qreal pen = std::max(1.5, s / 8);
  // Centred in `r`, so that a mark on a wide button is not stretched.
  const QRectF square(c.x() - s / 2, c.y() - s / 2, s, s);
  p.setBrush(Qt::NoBrush);
  // The pen is still the one from ButtonFace here, so a case that strokes or fills a shape has to
  // choose its own pen, and its brush if it needs one.
  switch (art) {
    case Art::RotateLeft: CurvedArrow(p, square.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15), -60, 270, ink, pen); break;
    // The mirror image of RotateLeft: 240 is -60 reflected about the vertical axis (180 + 60), and
    // the negative span turns clockwise.
    case Art::RotateRight: CurvedArrow(p, square.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15), 240, -270, ink, pen); break;
    case Art::Light: {
      p.setPen(QPen(ink, pen * 0.8, Qt::SolidLine, Qt::RoundCap));
      // Eight rays, 45 degrees apart, from 0.3 to 0.46 of the size; the disc has a radius of 0.2,
      // which leaves a gap between it and the rays.
      for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(QPointF(c.x() + s * 0.3 * std::cos(a), c.y() + s * 0.3 * std::sin(a)),
                   QPointF(c.x() + s * 0.46 * std::cos(a), c.y() + s * 0.46 * std::sin(a)));
      }
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawEllipse(c, s * 0.2, s * 0.2);
      break;
    }
    case Art::Save:
    case Art::SaveAs: {
      // A tray and an arrow going down into it; save as adds a second sheet.
      p.setPen(QPen(ink, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPolygonF tray;
      tray << QPointF(square.left() + s * 0.12, c.y() + s * 0.12) << QPointF(square.left() + s * 0.12, square.bottom() - s * 0.1)
           << QPointF(square.right() - s * 0.12, square.bottom() - s * 0.1) << QPointF(square.right() - s * 0.12, c.y() + s * 0.12);
      // A polyline leaves the top open for the arrow; a polygon would close the tray with a line
      // across.
      p.drawPolyline(tray);
      p.drawLine(QPointF(c.x(), square.top() + s * 0.1), QPointF(c.x(), c.y() + s * 0.05));
      // The head is 0.22 long with its tip 0.22 below the centre, so its base lies at the centre
      // and the shaft, which ends 0.05 lower, runs into it without a gap.
      ArrowHead(p, QPointF(c.x(), c.y() + s * 0.22), 90, s * 0.22, ink);
      if (art == Art::SaveAs) {
        // ArrowHead has switched the pen off, so it is set again here; the two lines then form a
        // small plus in the top right corner.
        p.setPen(QPen(ink, pen * 0.7));
        p.drawLine(QPointF(square.right() - s * 0.3, square.top() + s * 0.12), QPointF(square.right() - s * 0.05, square.top() + s * 0.12));
        p.drawLine(QPointF(square.right() - s * 0.175, square.top()), QPointF(square.right() - s * 0.175, square.top() + s * 0.25));
      }
      break;
    }
    case Art::Cancel: {
      // Undo: a hook to the left.
      p.setPen(QPen(ink, pen, Qt::SolidLine, Qt::FlatCap));
      QPainterPath hook;
      hook.moveTo(square.left() + s * 0.3, c.y() - s * 0.12);
      hook.lineTo(c.x() + s * 0.05, c.y() - s * 0.12);
      // Both control points lie on the right edge, which bends the line round to the right and
      // brings it back to the bottom centre.
      hook.cubicTo(square.right(), c.y() - s * 0.12, square.right(), square.bottom() - s * 0.08, c.x(), square.bottom() - s * 0.1);
      p.drawPath(hook);
      // The tip is at 0.08 and the head 0.26 long, so its base at 0.34 covers the start of the
      // hook at 0.3.
      ArrowHead(p, QPointF(square.left() + s * 0.08, c.y() - s * 0.12), 180, s * 0.26, ink);
      break;
    }
    case Art::Delete: {
      p.setPen(QPen(ink, pen * 1.2, Qt::SolidLine, Qt::RoundCap));
      const qreal d = s * 0.28;
      p.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
      p.drawLine(QPointF(c.x() + d, c.y() - d), QPointF(c.x() - d, c.y() + d));
      break;
    }
    // Starts at the top and goes 300 degrees counter-clockwise, ending at 30; the 60 degrees left
    // open keep the head apart from the start.
    case Art::Restore: CurvedArrow(p, square.adjusted(s * 0.18, s * 0.18, -s * 0.18, -s * 0.18), 90, 300, ink, pen); break;
    case Art::AutoFit: {
      p.setPen(QPen(ink, pen * 0.6, Qt::DashLine));
      const QRectF frame = square.adjusted(s * 0.22, s * 0.22, -s * 0.22, -s * 0.22);
      p.drawRect(frame);
      for (const QPointF& corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
        // The angle from the centre to the corner, with y down as ArrowHead expects: the bottom
        // right corner gives 45.
        const qreal angle = std::atan2(corner.y() - c.y(), corner.x() - c.x()) * 180 / M_PI;
        // The tip lies 0.45 of the centre-to-corner distance beyond the corner. That distance is
        // about 0.396 of the size, so the tip is some 0.178 out, and a head 0.18 long has its base
        // almost on the corner.
        ArrowHead(p, corner + (corner - c) * 0.45, angle, s * 0.18, ink);
      }
      break;
    }
    case Art::Play: {
      QPolygonF triangle;
      triangle << QPointF(c.x() - s * 0.22, c.y() - s * 0.3) << QPointF(c.x() + s * 0.3, c.y()) << QPointF(c.x() - s * 0.22, c.y() + s * 0.3);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawPolygon(triangle);
      break;
    }
    case Art::Pause:
      // Two bars from 0.25 to 0.08 on either side of the centre, which leaves a gap of 0.16
      // between them.
      p.fillRect(QRectF(c.x() - s * 0.25, c.y() - s * 0.28, s * 0.17, s * 0.56), ink);
      p.fillRect(QRectF(c.x() + s * 0.08, c.y() - s * 0.28, s * 0.17, s * 0.56), ink);
      break;
    case Art::Stop: p.fillRect(QRectF(c.x() - s * 0.24, c.y() - s * 0.24, s * 0.48, s * 0.48), ink); break;
    case Art::SoundOn:
    case Art::SoundOff: {
      Speaker(p, QRectF(square.left() + s * 0.08, square.top() + s * 0.15, s * 0.55, s * 0.7), ink);
      p.setPen(QPen(ink, pen * 0.7, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      if (art == Art::SoundOn) {
        // Two sound waves: quarter arcs from 45 degrees below the horizontal to 45 above, open
        // towards the loudspeaker.
        for (qreal radius : {0.18, 0.32})
          p.drawArc(QRectF(c.x() - s * radius, c.y() - s * radius, 2 * s * radius, 2 * s * radius), -45 * 16, 90 * 16);
      } else {
        // The cross is centred 0.2 to the right of the middle, beside the loudspeaker instead of
        // over it.
        const qreal x = c.x() + s * 0.2, d = s * 0.13;
        p.drawLine(QPointF(x - d, c.y() - d), QPointF(x + d, c.y() + d));
        p.drawLine(QPointF(x + d, c.y() - d), QPointF(x - d, c.y() + d));
      }
      break;
    }
    case Art::Sync: {
      const QRectF ring = square.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15);
      // Two equal arcs half a turn apart, from 20 to 160 and from 200 to 340 degrees; the 40
      // degrees between them leave room for the heads.
      CurvedArrow(p, ring, 20, 140, ink, pen * 0.8);
      CurvedArrow(p, ring, 200, 140, ink, pen * 0.8);
      break;
    }
    case Art::AddFiles: {
      p.setPen(QPen(ink, pen * 0.6));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(square.left() + s * 0.1, square.top() + s * 0.25, s * 0.45, s * 0.6));
      // Neither sheet is filled, so the outline of the first shows through the second.
      p.drawRect(QRectF(square.left() + s * 0.22, square.top() + s * 0.12, s * 0.45, s * 0.6));
      p.setPen(QPen(ink, pen, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(square.right() - s * 0.2, c.y() - s * 0.05), QPointF(square.right() - s * 0.2, c.y() + s * 0.35));
      p.drawLine(QPointF(square.right() - s * 0.4, c.y() + s * 0.15), QPointF(square.right(), c.y() + s * 0.15));
      break;
    }
    case Art::About: {
      p.setPen(QPen(ink, pen * 0.7));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c, s * 0.42, s * 0.42);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawEllipse(QPointF(c.x(), c.y() - s * 0.2), s * 0.07, s * 0.07);
      // The stem of the letter i starts 0.06 above the centre and the dot ends at 0.13, so the two
      // stay apart.
      p.drawRect(QRectF(c.x() - s * 0.06, c.y() - s * 0.06, s * 0.12, s * 0.34));
      break;
    }
    case Art::Connect:
    case Art::RemovePhone: {
      // The phone stands left of the centre, from -0.28 to 0.08, which leaves the right side for
      // the waves or the cross. Its screen has the ink at half brightness, so it follows the
      // button's look.
      Phone(p, QRectF(c.x() - s * 0.28, c.y() - s * 0.4, s * 0.36, s * 0.8), ink, ink.darker(200));
      p.setPen(QPen(ink, pen * 0.5, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      if (art == Art::Connect) {
        for (qreal radius : {0.16, 0.28})
          p.drawArc(QRectF(c.x() + s * 0.1 - s * radius, c.y() - s * 0.2 - s * radius, 2 * s * radius, 2 * s * radius),
                    -40 * 16, 80 * 16);
      } else {
        const qreal x = c.x() + s * 0.3, y = c.y() - s * 0.2, d = s * 0.1;
        p.drawLine(QPointF(x - d, y - d), QPointF(x + d, y + d));
        p.drawLine(QPointF(x + d, y - d), QPointF(x - d, y + d));
      }
      break;
    }
    case Art::Settings: {
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      QPainterPath gear;
      // Sixteen points, 22.5 degrees apart, alternate between the outer radius 0.4 and the inner
      // 0.3, which gives eight teeth.
      for (int i = 0; i < 16; ++i) {
        const qreal a = i * M_PI / 8;
        const qreal radius = (i % 2 == 0 ? 0.4 : 0.3) * s;
        const QPointF point(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
        if (i == 0) gear.moveTo(point);
        else gear.lineTo(point);
      }
      gear.closeSubpath();
      gear.addEllipse(c, s * 0.13, s * 0.13);
      // With the odd-even rule the inner circle counts as outside the shape, so the face shows
      // through as the hub's hole.
      gear.setFillRule(Qt::OddEvenFill);
      p.drawPath(gear);
      break;
    }
    default: break;
  }
}

// Relies on the order of Art, in which Settings is the last button.
bool IsButton(Art art) { return art <= Art::Settings; }

void DrawButton(QPainter& p, const ArtFile& f) {
  const QRectF all(0, 0, f.width, f.height);
  ButtonFace(p, all, f.look);
  const QColor ink = InkOf(f.look);
  // A pressed button's mark moves one pixel right and down along with the sunken face.
  const qreal shift = f.look == Look::Pressed ? 1 : 0;
  if (f.width > 2 * f.height) {
    // A side panel button: its mark at the left, a rule across.
    const QRectF mark(6 + shift, 3 + shift, f.height - 6, f.height - 6);
    Glyph(p, f.art, mark, ink);
    p.setPen(QPen(ink, 1));
    p.drawLine(QPointF(f.height + 6, f.height / 2.0 + shift), QPointF(f.width - 10, f.height / 2.0 + shift));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(f.width - 8, f.height / 2.0 + shift), 2, 2);
    return;
  }
  const qreal inset = f.width * 0.18;
  // The shift is added on both sides of the rectangle, so the mark moves without changing its
  // size. A 24 pixel button has an inset of 4.32 and keeps 15.36 pixels for the mark.
  Glyph(p, f.art, all.adjusted(inset + shift, inset + shift, -inset + shift, -inset + shift), ink);
}

void Texture(QPainter& p, const ArtFile& f, QColor base) {
  p.fillRect(QRect(0, 0, f.width, f.height), base);
  // A fine woven pattern of slightly lighter and darker threads.
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      // The first part runs from -5 to 5 and the second adds or takes 3 by blocks of four by four
      // pixels, so v stays within -8 and 8. At (0, 0) it is 0 - 5 - 3 = -8; at (4, 0) it is 6 - 5
      // + 3 = 4.
      const int v = ((x * 7 + y * 3) % 11) - 5 + (((x / 4 + y / 4) % 2) ? 3 : -3);
      // The same v goes to red, green and blue, so the threads differ mainly in brightness.
      // Clamping keeps a base near black or white valid, since QColor rejects components outside 0
      // to 255.
      p.setPen(QColor(std::clamp(base.red() + v, 0, 255), std::clamp(base.green() + v, 0, 255),
                      std::clamp(base.blue() + v, 0, 255)));
      p.drawPoint(x, y);
    }
}

void VerticalGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(r, g);
}

// Paints the pictures that are not buttons. Only the two looks are told apart: Disabled gives the
// grey variant where a case has one, and other looks draw as normal.
void DrawOther(QPainter& p, const ArtFile& f) {
  const QRectF all(0, 0, f.width, f.height);
  const bool off = f.look == Look::Disabled;
  switch (f.art) {
    case Art::Texture: Texture(p, f, kLight); break;
    case Art::TextureBlue: Texture(p, f, QColor(66, 142, 182)); break;
    case Art::TextureViolet: Texture(p, f, QColor(120, 100, 170)); break;
    case Art::Gradient: VerticalGradient(p, all, QColor(0x42, 0x8E, 0xB6), QColor(0xC7, 0xDD, 0xE8)); break;
    case Art::TopBand:
      VerticalGradient(p, all, kPaneBlue.lighter(125), kPaneBlue.darker(115));
      // The edge lines go on after the gradient, which would otherwise cover them: dark at the
      // bottom, light at the top.
      p.fillRect(QRectF(0, f.height - 1, f.width, 1), kDeep);
      p.fillRect(QRectF(0, 0, f.width, 1), QColor(200, 228, 240));
      break;
    case Art::BottomBand:
      VerticalGradient(p, all, QColor(31, 88, 119), kDeep);
      p.fillRect(QRectF(0, 0, f.width, 1), kLine.lighter(130));
      break;
    case Art::Speaker: Speaker(p, all.adjusted(1, 1, -4, -1), kDeep); break;
    case Art::SideLogo:
    case Art::PaneLogo:
    case Art::InfoLogo: {
      // Three widening waves from a dot: a phone's signal, our mark.
      const qreal h = f.height;
      const QColor ink = f.art == Art::InfoLogo ? kDeep : QColor(255, 255, 255);
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      p.drawEllipse(QPointF(h * 0.3, h * 0.5), h * 0.12, h * 0.12);
      p.setBrush(Qt::NoBrush);
      for (int i = 1; i <= 3; ++i) {
        // The line is a twelfth of the height, 1.67 for a 20 pixel logo and 5 for the 60 pixel
        // one, and not thinner than 1.
        p.setPen(QPen(ink, std::max(1.0, h / 12), Qt::SolidLine, Qt::RoundCap));
        // Radii of 0.14, 0.28 and 0.42 of the height. The widest wave reaches 0.72 of the height
        // from the left edge, so the bars that start at 0.95 stay clear of it.
        const qreal radius = h * 0.14 * i;
        p.drawArc(QRectF(h * 0.3 - radius, h * 0.5 - radius, 2 * radius, 2 * radius), -50 * 16, 100 * 16);
      }
      // Beside them, bars of a word mark (no text: the pictures are drawn
      // without fonts, also by programs without a window system).
      p.setPen(Qt::NoPen);
      p.setBrush(ink);
      qreal x = h * 0.95;
      const int bars = f.art == Art::InfoLogo ? 5 : 2;
      for (int i = 0; i < bars && x < f.width - 4; ++i) {
        // A bar is cut so that it ends at least 2 pixels before the right edge. In the 200 by 60
        // logo the bars start at 57, 94.2, 122.4, 159.6 and 187.8; the fifth would be 30 wide but
        // gets 200 - 2 - 187.8 = 10.2.
        const qreal w = std::min<qreal>(h * (i % 2 == 0 ? 0.5 : 0.35), f.width - 2 - x);
        p.drawRoundedRect(QRectF(x, h * 0.3, w, h * 0.4), h * 0.1, h * 0.1);
        x += w + h * 0.12;
      }
      break;
    }
    case Art::VolumeBar:
    case Art::PositionBar: {
      p.setPen(QPen(off ? QColor(110, 125, 135) : QColor(4, 30, 45), 1));
      QLinearGradient groove(all.topLeft(), all.bottomLeft());
      // Darker at the top than at the bottom, so the bar looks like a groove cut into the panel.
      groove.setColorAt(0, off ? QColor(120, 138, 150) : kDeep.darker(130));
      groove.setColorAt(1, off ? QColor(160, 175, 185) : kLine);
      p.setBrush(groove);
      p.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), f.height / 2.0, f.height / 2.0);
      break;
    }
    case Art::VolumeThumb:
    case Art::PositionThumb: {
      const QColor face = off ? QColor(150, 160, 168) : kInk;
      p.setPen(QPen(face.darker(160), 1));
      p.setBrush(face);
      p.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
      p.setPen(QPen(face.darker(140), 1));
      // A grip line down the middle that stops 3 pixels short of both ends.
      p.drawLine(QPointF(f.width / 2.0, 3), QPointF(f.width / 2.0, f.height - 3));
      break;
    }
    case Art::SelectionMarker: {
      QPolygonF flag;
      // A tab with straight sides down to 60% of its height and then a point at the bottom centre:
      // at 9 by 14 the sides end at 8.4 and the tip is at (4.5, 14).
      flag << QPointF(0, 0) << QPointF(f.width, 0) << QPointF(f.width, f.height * 0.6) << QPointF(f.width / 2.0, f.height)
           << QPointF(0, f.height * 0.6);
      p.setPen(QPen(QColor(80, 60, 0), 1));
      p.setBrush(off ? QColor(160, 160, 150) : QColor(255, 208, 0));
      p.drawPolygon(flag);
      break;
    }
    case Art::PlayTag: {
      QPolygonF tag;
      // A triangle with its point at the bottom centre.
      tag << QPointF(0, 0) << QPointF(f.width, 0) << QPointF(f.width / 2.0, f.height);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255));
      p.drawPolygon(tag);
      break;
    }
    case Art::Display:
    case Art::SliderBack: {
      p.setPen(QPen(kLine, 1));
      QLinearGradient glass(all.topLeft(), all.bottomLeft());
      glass.setColorAt(0, QColor(6, 36, 54));
      glass.setColorAt(1, kDeep);
      p.setBrush(glass);
      p.drawRoundedRect(all.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
      break;
    }
    case Art::ZoomStrip: {
      // Nine cells: a magnifying glass whose lens grows with the zoom.
      for (int cell = 0; cell < 9; ++cell) {
        const qreal x = cell * 32;
        // The lens grows by 0.9 a cell, from 6 in the first to 13.2 in the last, around the same
        // centre within each cell.
        const qreal radius = 6 + cell * 0.9;
        const QPointF centre(x + 13, 13);
        QRadialGradient lens(centre, radius);
        lens.setColorAt(0, QColor(220, 245, 255, 230));
        lens.setColorAt(1, QColor(120, 190, 220, 200));
        p.setBrush(lens);
        p.setPen(QPen(kInk, 2.5));
        p.drawEllipse(centre, radius, radius);
        p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
        // 0.72 is just over the cosine of 45 degrees, so the handle starts at the rim of the lens.
        // Its far end stays at (29, 29), and it gets shorter as the lens grows.
        const qreal d = radius * 0.72;
        p.drawLine(QPointF(centre.x() + d, centre.y() + d), QPointF(x + 29, 29));
        p.setPen(QPen(kDeep, 1.5));
        p.drawLine(QPointF(centre.x() - radius * 0.45, centre.y()), QPointF(centre.x() + radius * 0.45, centre.y()));
        // The first four cells show a minus; from the fifth on, this second stroke makes it a
        // plus.
        if (cell >= 4) p.drawLine(QPointF(centre.x(), centre.y() - radius * 0.45), QPointF(centre.x(), centre.y() + radius * 0.45));
      }
      break;
    }
    default: break;
  }
}

// Compares the whole name exactly, case and ending included. The pointer refers to the static
// table, so it stays valid; null means there is no such picture.
const ArtFile* FindArt(std::u16string_view file) {
  for (const ArtFile& f : kArtFiles)
    if (f.file == file) return &f;
  return nullptr;
}

QImage DrawArtImage(const ArtFile& f) {
  QImage image(f.width, f.height, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is cleared first; whatever the drawing leaves out,
  // such as the corners outside a button's rounded face, stays transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (IsButton(f.art)) DrawButton(p, f);
  else DrawOther(p, f);
  // Painting is finished before the image is returned: a painter must not be active on an image
  // that is handed on.
  p.end();
  return image;
}

}  // namespace

const std::vector<std::u16string_view>& InterfaceArtFiles() {
  // Built on the first call, in the table's order, and kept, so the reference and the names in it
  // stay valid for later callers.
  static const std::vector<std::u16string_view> files = [] {
    std::vector<std::u16string_view> all;
    for (const ArtFile& f : kArtFiles) all.push_back(f.file);
    return all;
  }();
  return files;
}

// Draws the picture afresh on each call and gives the caller a bitmap of its own. Null means that
// the name is not in the table or that the bitmap could not be created.
std::unique_ptr<plat::Bitmap> DrawInterfacePicture(std::u16string_view file) {
  const ArtFile* f = FindArt(file);
  if (f == nullptr) return nullptr;
  const QImage image = DrawArtImage(*f);
  auto bitmap = plat::Bitmap::Create(std::uint32_t(f->width), std::uint32_t(f->height), plat::PixelFormat::Argb32);
  if (!bitmap) return nullptr;
  for (int y = 0; y < image.height(); ++y) {
    // The cast holds because DrawArtImage uses Format_ARGB32, which stores a pixel as one 32-bit
    // QRgb with plain, not premultiplied, colours. With another format the values read here would
    // be wrong.
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) bitmap->SetPixelArgb(std::uint32_t(x), std::uint32_t(y), row[x]);
  }
  return bitmap;
}

bool WriteInterfacePictures(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A folder that already exists is no error. If it cannot be made the result is already false,
  // but the pictures are still tried.
  bool ok = !ec;
  for (const ArtFile& f : kArtFiles) {
    const std::string name = plat::WideToUtf8(f.file);
    const bool jpeg = name.ends_with(".jpg");
    QImage image = DrawArtImage(f);
    // JPEG has no transparency, so the alpha channel is dropped before saving.
    if (jpeg) image = image.convertToFormat(QImage::Format_RGB32);
    // The save stands before `&& ok` so that it still runs after an earlier failure: one file that
    // cannot be written does not stop the rest, and the result is true only if nothing failed.
    // Quality 92 is for JPEG; -1 leaves PNG at Qt's default.
    ok = image.save(QString::fromStdString((folder / name).string()), jpeg ? "JPG" : "PNG", jpeg ? 92 : -1) && ok;
  }
  return ok;
}

}  // namespace kvshx
