// Draws the pictures of the drum kit window: the drum set with its control panel, the five
// speed-button glyphs and the volume slider's bar and thumb, as 24-bit bottom-up BMP files.
// No fonts and no randomness, so the same Qt gives the same bytes. After drawing, the picture
// is checked against the window's control positions and a short summary is printed; the exit
// code is 1 when a check fails.
#include <QColor>
#include <QConicalGradient>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Box
{
    int x, y, w, h;
    QRectF rect() const { return QRectF(x, y, w, h); }
    double cx() const { return x + w / 2.0; }
    double cy() const { return y + h / 2.0; }
};

// Pads and key labels of the main window, in client pixels of the 931 x 614 window.
struct Drum
{
    const char* name;
    Box pad;
    Box label;
};

const Drum Bass{"bass drum", {323, 325, 43, 167}, {340, 341, 9, 17}};
const Drum Snare{"snare drum", {194, 255, 113, 76}, {243, 290, 46, 17}};
const Drum HiHat{"hi-hat", {40, 216, 113, 33}, {123, 221, 17, 17}};
const Drum Tom1{"high tom", {225, 170, 90, 74}, {282, 209, 10, 17}};
const Drum Tom2{"middle tom", {322, 168, 94, 76}, {380, 209, 10, 17}};
const Drum Tom3{"low tom", {387, 246, 88, 47}, {438, 270, 11, 17}};
const Drum Tom4{"floor tom", {462, 285, 90, 52}, {499, 305, 12, 17}};
const Drum Crash1{"crash 1", {167, 12, 113, 65}, {245, 53, 10, 17}};
const Drum Crash2{"crash 2", {363, 40, 113, 81}, {439, 99, 11, 17}};
const Drum Ride{"ride", {484, 83, 106, 73}, {526, 127, 23, 17}};
const Drum Pedal{"hi-hat pedal", {97, 466, 83, 78}, {131, 483, 8, 17}};

const Drum* const AllDrums[] = {&Bass, &Snare,  &HiHat,  &Tom1, &Tom2, &Tom3,
                                &Tom4, &Crash1, &Crash2, &Ride, &Pedal};

// The panel's controls; Ink says what their text needs underneath it.
enum class Ink
{
    None,
    White,
    Black
};

struct Control
{
    const char* name;
    Box box;
    Ink ink;
};

const Control PanelControls[] = {
    {"btnhelp", {665, 324, 16, 16}, Ink::None},
    {"BtnPower", {881, 324, 16, 16}, Ink::None},
    {"level", {666, 344, 13, 57}, Ink::None},
    {"lvol", {712, 346, 49, 13}, Ink::Black},
    {"TimeDisplay", {776, 345, 73, 17}, Ink::None},
    {"tvol", {880, 344, 18, 57}, Ink::None},
    {"lhint", {712, 370, 137, 13}, Ink::Black},
    {"Label2", {672, 419, 54, 12}, Ink::White},
    {"lmidifile", {728, 419, 105, 12}, Ink::White},
    {"openmidifile", {847, 418, 17, 17}, Ink::None},
    {"playmidifile", {863, 418, 17, 17}, Ink::None},
    {"stopmidifile", {879, 418, 17, 17}, Ink::None},
    {"Cmute", {672, 435, 45, 19}, Ink::White},
    {"csolo", {728, 435, 45, 19}, Ink::White},
    {"chint", {784, 435, 45, 19}, Ink::White},
    {"Label1", {672, 467, 30, 12}, Ink::White},
    {"Ckitlist", {712, 464, 161, 20}, Ink::None},
};

constexpr int PictureWidth = 950;
constexpr int PictureHeight = 610;
constexpr int ClientWidth = 931;

// Glyphs and slider pictures are keyed: their bottom-left pixel's colour is transparent. Their
// soft edges are blended with the colour that lies behind them on the panel (the matte).
struct Keying
{
    QColor key, matte;
};
const Keying GlyphKeying{QColor(255, 0, 255), QColor(34, 42, 62)};
// The slider's pictures are keyed with the colour of the well they lie in, so that they look
// the same whether the slider draws the key colour or leaves it out.
const QColor SliderWell(16, 20, 30);
const Keying SliderKeying{SliderWell, SliderWell};

const QColor Lacquer(118, 16, 30);
const QColor BronzeLight(222, 176, 86);
const QColor BronzeMid(164, 116, 42);
const QColor BronzeDark(92, 60, 18);

// ---- drawing helpers ------------------------------------------------------------------------

QLinearGradient ChromeAcross(QPointF a, QPointF b)
{
    QLinearGradient g(a, b);
    g.setColorAt(0.0, QColor(70, 74, 80));
    g.setColorAt(0.22, QColor(228, 231, 236));
    g.setColorAt(0.45, QColor(140, 145, 152));
    g.setColorAt(0.75, QColor(200, 204, 210));
    g.setColorAt(1.0, QColor(62, 66, 72));
    return g;
}

QLinearGradient ShellAcross(double x0, double x1, const QColor& base)
{
    QLinearGradient g(x0, 0, x1, 0);
    g.setColorAt(0.0, base.darker(260));
    g.setColorAt(0.10, base);
    g.setColorAt(0.26, base.lighter(165));
    g.setColorAt(0.40, base);
    g.setColorAt(0.78, base.darker(150));
    g.setColorAt(1.0, base.darker(320));
    return g;
}

// A metal rod of the given width from a to b, shaded across its length. Thin rods are one
// plain colour: a shading a few pixels wide would show as a twisted rope on a slanted rod.
void Rod(QPainter& p, QPointF a, QPointF b, double width)
{
    if (width < 5) {
        p.setPen(QPen(QColor(172, 176, 183), width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
        return;
    }
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    const QPointF n(-d.y() / len * width / 2, d.x() / len * width / 2);
    p.setPen(QPen(QBrush(ChromeAcross(a - n, a + n)), width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(a, b);
}

void RubberFoot(QPainter& p, QPointF at)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(28, 28, 30));
    p.drawEllipse(at, 5, 3);
}

// A three-legged stand base whose hub is at hub and whose feet stand on the floor line.
void Tripod(QPainter& p, QPointF hub, double floorY, double spread)
{
    const QPointF left(hub.x() - spread, floorY);
    const QPointF right(hub.x() + spread, floorY - 4);
    const QPointF front(hub.x() + spread * 0.2, floorY + 6);
    for (const QPointF& foot : {left, right, front}) {
        Rod(p, hub, foot, 3);
        RubberFoot(p, foot);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(hub - QPointF(5, 0), hub + QPointF(5, 0)));
    p.drawRoundedRect(QRectF(hub.x() - 5, hub.y() - 6, 10, 12), 2, 2);
}

// Everything of a cylinder seen from the front above the lower arc at height y: the part of
// a drum down to that arc.
QPainterPath Above(double cx, double rx, double ry, double top, double y)
{
    QPainterPath body;
    body.addRect(QRectF(cx - rx, top, 2 * rx, y - top));
    QPainterPath arc;
    arc.addEllipse(QPointF(cx, y), rx, ry);
    return body.united(arc);
}

bool Touches(const QRectF& r, const Box& keep)
{
    return r.intersects(keep.rect().adjusted(-2, -2, 2, 2));
}

// A drum seen from the front and a little above: head ellipse on top of a lacquered shell
// with chrome hoops and lugs. The lugs keep clear of the key label so that it stays on
// lacquer.
void Shell(QPainter& p, double cx, double top, double rx, double ry, double depth, const Box& label,
           int lugCount)
{
    const double cy = top + ry;
    const double bottom = cy + depth;
    constexpr double hoop = 4;

    p.setPen(Qt::NoPen);
    p.setBrush(ShellAcross(cx - rx, cx + rx, Lacquer));
    p.drawPath(Above(cx, rx, ry, cy, bottom));

    // Sparkle of the lacquer: a soft highlight stripe left of centre.
    QLinearGradient shine(cx - rx * 0.62, 0, cx - rx * 0.38, 0);
    shine.setColorAt(0.0, QColor(255, 255, 255, 0));
    shine.setColorAt(0.5, QColor(255, 240, 240, 70));
    shine.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawPath(Above(cx, rx, ry, cy, bottom - hoop));

    const QLinearGradient chrome = ChromeAcross(QPointF(cx - rx, 0), QPointF(cx + rx, 0));
    p.setBrush(chrome);
    p.drawPath(Above(cx, rx, ry, cy, bottom).subtracted(Above(cx, rx, ry, cy, bottom - hoop)));
    p.drawPath(Above(cx, rx, ry, cy, cy + hoop).subtracted(Above(cx, rx, ry, cy - 1, cy)));

    // Lugs sit around the shell; only those facing the viewer show. A deep shell has a row
    // for each head.
    const double inner = depth - 2 * hoop;
    const double lugHeight = std::clamp(inner * 0.36, 6.0, 14.0);
    std::vector<double> rows{cy + hoop + inner * 0.28};
    if (inner > 60)
        rows = {cy + hoop + 8, bottom - hoop - 8 - lugHeight};
    for (double lugTop : rows) {
        for (int i = 0; i < lugCount; ++i) {
            const double angle = -M_PI / 2 + M_PI * (i + 0.5) / lugCount;
            const double x = cx + rx * std::sin(angle) * 0.97;
            const double w = 5 * std::cos(angle) + 1.5;
            const QRectF lug(x - w / 2, lugTop, w, lugHeight);
            if (Touches(lug, label))
                continue;
            p.setBrush(ChromeAcross(lug.topLeft(), lug.topRight()));
            p.drawRoundedRect(lug, w / 2, w / 2);
        }
    }

    // Rim and head.
    p.setBrush(chrome);
    p.drawEllipse(QPointF(cx, cy), rx, ry);
    QRadialGradient head(QPointF(cx - rx * 0.25, cy - ry * 0.3), rx);
    head.setColorAt(0.0, QColor(246, 243, 234));
    head.setColorAt(0.7, QColor(226, 221, 206));
    head.setColorAt(1.0, QColor(196, 190, 174));
    QBrush headBrush(head);
    headBrush.setTransform(QTransform().translate(cx, cy).scale(1, ry / rx).translate(-cx, -cy));
    p.setBrush(headBrush);
    p.drawEllipse(QPointF(cx, cy), rx - 3, ry - 2.2);
}

// A bronze cymbal as a tilted ellipse: shaded darker away from the light (top left), with
// two sheen rays through the centre, lathe rings and a bell. The sheen rays are turned away
// from the key label so that white letters stay readable on it.
void Cymbal(QPainter& p, QPointF c, double rx, double ry, double bell, double sheenAngle)
{
    const QTransform squash =
        QTransform().translate(c.x(), c.y()).scale(1, ry / rx).translate(-c.x(), -c.y());

    QRadialGradient body(c + QPointF(-rx * 0.45, -rx * 0.45), rx * 1.9);
    body.setColorAt(0.0, BronzeLight);
    body.setColorAt(0.35, BronzeMid);
    body.setColorAt(0.75, BronzeDark);
    body.setColorAt(1.0, BronzeDark.darker(130));
    QBrush bodyBrush(body);
    bodyBrush.setTransform(squash);
    p.setPen(QPen(BronzeDark.darker(160), 1.2));
    p.setBrush(bodyBrush);
    p.drawEllipse(c, rx, ry);

    QConicalGradient sheen(c, sheenAngle);
    const QColor lit(255, 232, 170, 120);
    const QColor none(255, 232, 170, 0);
    sheen.setColorAt(0.0, lit);
    sheen.setColorAt(0.06, none);
    sheen.setColorAt(0.44, none);
    sheen.setColorAt(0.5, lit);
    sheen.setColorAt(0.56, none);
    sheen.setColorAt(0.94, none);
    sheen.setColorAt(1.0, lit);
    QBrush sheenBrush(sheen);
    sheenBrush.setTransform(squash);
    p.setPen(Qt::NoPen);
    p.setBrush(sheenBrush);
    p.drawEllipse(c, rx - 1, ry - 1);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 36, 8, 46), 1));
    for (double f = 0.3; f < 0.97; f += 0.09)
        p.drawEllipse(c, rx * f, ry * f);

    QRadialGradient dome(c + QPointF(-bell * 0.3, -bell * 0.5), bell * 1.4);
    dome.setColorAt(0.0, QColor(240, 204, 122));
    dome.setColorAt(1.0, BronzeMid.darker(120));
    p.setPen(QPen(BronzeDark, 1));
    p.setBrush(dome);
    p.drawEllipse(c + QPointF(0, -ry * 0.06), bell, bell * ry / rx + 2);

    // Wing nut and felt on top of the bell.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 44));
    p.drawEllipse(c + QPointF(0, -ry * 0.08 - 2), 3.2, 2.2);
}

// A cymbal stand: the tilter under the cymbal's centre, a rod down to a tripod.
void CymbalStand(QPainter& p, QPointF under, QPointF hub, double floorY, double spread)
{
    Rod(p, under, hub, 4);
    Tripod(p, hub, floorY, spread);
    // Height clamp with its wing screw, a third of the way down.
    const QPointF clamp = under + (hub - under) * 0.36;
    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(clamp - QPointF(4, 0), clamp + QPointF(4, 0)));
    p.drawRoundedRect(QRectF(clamp.x() - 4, clamp.y() - 6, 8, 12), 2, 2);
    p.setBrush(QColor(36, 36, 40));
    p.drawEllipse(clamp + QPointF(6, 0), 3.0, 2.0);
}

// ---- the drums --------------------------------------------------------------------------------

// Front view: a lacquered wooden hoop with claws round a black resonant head with a ring and
// a small emblem (kept clear of the key label near the top).
void DrawBassDrum(QPainter& p)
{
    const QPointF c(345, 405);
    constexpr double r = 100;

    for (int side : {-1, 1}) {
        const QPointF from = c + QPointF(side * 78, 60);
        const QPointF foot = c + QPointF(side * 116, 108);
        Rod(p, from, foot, 4);
        RubberFoot(p, foot);
    }

    QRadialGradient hoop(c + QPointF(-30, -40), r * 1.5);
    hoop.setColorAt(0.0, Lacquer.lighter(170));
    hoop.setColorAt(0.5, Lacquer);
    hoop.setColorAt(1.0, Lacquer.darker(250));
    p.setPen(QPen(Lacquer.darker(300), 1.5));
    p.setBrush(hoop);
    p.drawEllipse(c, r, r);

    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(c + QPointF(-r, -r), c + QPointF(r, r)));
    p.drawEllipse(c, r - 6, r - 6);

    QRadialGradient head(c + QPointF(-28, -34), r * 1.1);
    head.setColorAt(0.0, QColor(58, 58, 64));
    head.setColorAt(0.6, QColor(28, 28, 32));
    head.setColorAt(1.0, QColor(12, 12, 14));
    p.setBrush(head);
    p.drawEllipse(c, r - 9, r - 9);

    // Claws holding the hoop, round the rim.
    for (int i = 0; i < 10; ++i) {
        const double a = 2 * M_PI * i / 10;
        const QPointF dir(std::sin(a), -std::cos(a));
        Rod(p, c + dir * (r - 4), c + dir * (r + 3), 5);
    }

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Lacquer.lighter(120), 3));
    p.drawEllipse(c, 76.0, 76.0);
    p.setPen(QPen(QColor(150, 154, 160), 1.5));
    p.drawEllipse(c, 71.0, 71.0);

    // Emblem: a lacquer disc with a chrome star of four points.
    p.setPen(QPen(QColor(170, 174, 180), 2));
    p.setBrush(Lacquer);
    p.drawEllipse(c + QPointF(0, 8), 28.0, 28.0);
    QPainterPath star;
    const QPointF s = c + QPointF(0, 8);
    for (int i = 0; i < 8; ++i) {
        const double a = M_PI * i / 4;
        const double rr = i % 2 ? 7 : 20;
        const QPointF pt = s + QPointF(std::sin(a) * rr, -std::cos(a) * rr);
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(s + QPointF(-20, -20), s + QPointF(20, 20)));
    p.drawPath(star);
}

// The two rack toms hang from one holder on top of the bass drum; the low tom from an arm
// on the bass drum's right hoop.
void DrawTomMounts(QPainter& p)
{
    Rod(p, QPointF(345, 306), QPointF(345, 262), 6);
    Rod(p, QPointF(345, 264), QPointF(292, 232), 5);
    Rod(p, QPointF(345, 264), QPointF(372, 232), 5);
    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(QPointF(336, 0), QPointF(354, 0)));
    p.drawRoundedRect(QRectF(336, 256, 18, 14), 3, 3);

    Rod(p, QPointF(410, 334), QPointF(424, 284), 5);
    p.setBrush(ChromeAcross(QPointF(403, 0), QPointF(417, 0)));
    p.drawRoundedRect(QRectF(403, 326, 14, 12), 3, 3);
}

void DrawRackTom(QPainter& p, const Drum& tom, double ry, int lugs)
{
    const Box& b = tom.pad;
    Shell(p, b.cx(), b.y, b.w / 2.0, ry, b.h - 2 * ry, tom.label, lugs);
}

void DrawSnare(QPainter& p)
{
    // Stand: basket arms under the snare, a rod down to a tripod.
    Rod(p, QPointF(250, 318), QPointF(250, 470), 4);
    Tripod(p, QPointF(250, 470), 516, 46);
    Rod(p, QPointF(250, 336), QPointF(214, 322), 3);
    Rod(p, QPointF(250, 336), QPointF(288, 322), 3);

    const Box& b = Snare.pad;
    Shell(p, b.cx(), b.y, b.w / 2.0, 14, b.h - 28, Snare.label, 8);

    // The strainer on the shell's right.
    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(QPointF(293, 0), QPointF(301, 0)));
    p.drawRoundedRect(QRectF(293, 292, 8, 22), 2, 2);
}

void DrawFloorTom(QPainter& p)
{
    const Box& b = Tom4.pad;
    const double cx = b.cx();
    // Three legs from brackets on the shell down to the floor.
    const struct
    {
        QPointF from, foot;
    } legs[] = {{{cx - 40, 332}, {cx - 58, 514}},
                {{cx + 40, 332}, {cx + 56, 512}},
                {{cx + 8, 348}, {cx + 12, 524}}};
    for (const auto& leg : legs) {
        Rod(p, leg.from, leg.foot, 4);
        RubberFoot(p, leg.foot);
    }
    Shell(p, cx, b.y, b.w / 2.0, 8, 106, Tom4.label, 8);
    for (const auto& leg : legs) {
        p.setPen(Qt::NoPen);
        p.setBrush(ChromeAcross(leg.from - QPointF(5, 0), leg.from + QPointF(5, 0)));
        p.drawRoundedRect(QRectF(leg.from.x() - 5, leg.from.y() - 7, 10, 14), 2, 2);
    }
}

void DrawHiHatStand(QPainter& p)
{
    Rod(p, QPointF(96, 206), QPointF(96, 470), 4);
    Tripod(p, QPointF(96, 448), 520, 46);
}

// The pedal: a dark footboard in a chrome frame, pointing towards the viewer, with a heel
// plate and the pull rod up to the stand.
void DrawHiHatPedal(QPainter& p)
{
    Rod(p, QPointF(96, 470), QPointF(126, 472), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(QPointF(84, 0), QPointF(110, 0)));
    p.drawRoundedRect(QRectF(84, 462, 26, 12), 3, 3);

    QPolygonF board;
    board << QPointF(108, 466) << QPointF(150, 466) << QPointF(178, 532) << QPointF(101, 532);
    p.setPen(QPen(QBrush(ChromeAcross(QPointF(100, 0), QPointF(180, 0))), 3));
    QLinearGradient surface(0, 466, 0, 532);
    surface.setColorAt(0.0, QColor(52, 52, 58));
    surface.setColorAt(1.0, QColor(24, 24, 28));
    p.setBrush(surface);
    p.drawPolygon(board);

    // Grip grooves across the board.
    p.setPen(QPen(QColor(14, 14, 16), 1));
    for (double y = 474; y < 528; y += 5) {
        const double t = (y - 466) / 66;
        p.drawLine(QPointF(108 - 7 * t + 4, y), QPointF(150 + 28 * t - 4, y));
    }

    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(QPointF(99, 0), QPointF(180, 0)));
    p.drawRoundedRect(QRectF(99, 532, 81, 11), 3, 3);
}

void DrawHiHat(QPainter& p)
{
    const Box& b = HiHat.pad;
    const QPointF c(b.cx(), b.y + 12);
    Cymbal(p, c + QPointF(0, 10), b.w / 2.0, 10, 13, 120);
    Cymbal(p, c, b.w / 2.0, 12, 13, 120);
    // Clutch on the pull rod above the top cymbal.
    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(QPointF(91, 0), QPointF(101, 0)));
    p.drawRoundedRect(QRectF(91, 204, 10, 9), 2, 2);
}

void DrawCrash(QPainter& p, const Drum& crash, double sheenAngle)
{
    const Box& b = crash.pad;
    Cymbal(p, QPointF(b.cx(), b.cy()), b.w / 2.0 + 4, b.h / 2.0 + 4, 12, sheenAngle);
}

void DrawRide(QPainter& p)
{
    const Box& b = Ride.pad;
    // Centred a little above the pad so that the key label below the bell lies on the bow.
    Cymbal(p, QPointF(b.cx(), b.cy() - 3), b.w / 2.0 + 5, b.h / 2.0 + 6, 15, 160);
}

// ---- the control panel -----------------------------------------------------------------------

void Well(QPainter& p, const QRectF& r, const QColor& fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(92, 108, 140));
    p.drawRoundedRect(r.adjusted(0, 0, 1, 1), 3, 3);
    p.setBrush(QColor(8, 10, 16));
    p.drawRoundedRect(r.adjusted(-1, -1, 0, 0), 3, 3);
    p.setBrush(fill);
    p.drawRoundedRect(r, 3, 3);
}

void Groove(QPainter& p, double y, double x0, double x1)
{
    p.setPen(QPen(QColor(12, 16, 26), 1));
    p.drawLine(QPointF(x0, y + 0.5), QPointF(x1, y + 0.5));
    p.setPen(QPen(QColor(72, 86, 114), 1));
    p.drawLine(QPointF(x0, y + 1.5), QPointF(x1, y + 1.5));
}

void Screw(QPainter& p, QPointF c)
{
    p.setPen(QPen(QColor(10, 12, 18), 1));
    p.setBrush(ChromeAcross(c + QPointF(-3, -3), c + QPointF(3, 3)));
    p.drawEllipse(c, 3.0, 3.0);
    p.setPen(QPen(QColor(50, 54, 60), 1));
    p.drawLine(c + QPointF(-2, 2), c + QPointF(2, -2));
}

// A drum module on a clamp arm of the ride stand. Its face carries the window's controls:
// wells for the level meter and the slider, a light display behind the black volume and hint
// texts, a dark strip for the file name and a dark face everywhere white text lies.
void DrawPanel(QPainter& p)
{
    Rod(p, QPointF(578, 399), QPointF(658, 399), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(ChromeAcross(QPointF(568, 0), QPointF(586, 0)));
    p.drawRoundedRect(QRectF(568, 391, 18, 16), 3, 3);
    p.setBrush(QColor(40, 44, 52));
    p.drawRoundedRect(QRectF(648, 388, 14, 22), 2, 2);

    const QRectF face(658, 316, 250, 178);
    p.setBrush(QColor(8, 10, 16));
    p.drawRoundedRect(face, 10, 10);
    QLinearGradient metal(0, face.top(), 0, face.bottom());
    metal.setColorAt(0.0, QColor(56, 68, 96));
    metal.setColorAt(0.15, QColor(40, 50, 74));
    metal.setColorAt(1.0, QColor(22, 28, 44));
    p.setBrush(metal);
    p.drawRoundedRect(face.adjusted(1.5, 1.5, -1.5, -1.5), 9, 9);
    p.setPen(QPen(QColor(104, 120, 154), 1));
    p.drawLine(QPointF(668, 318.5), QPointF(898, 318.5));

    // Vent slots between the help and power buttons.
    p.setPen(Qt::NoPen);
    for (double x = 700; x < 862; x += 7) {
        p.setBrush(QColor(10, 12, 20));
        p.drawRoundedRect(QRectF(x, 326, 3, 11), 1.5, 1.5);
    }

    Well(p, QRectF(663, 341, 19, 63), QColor(14, 16, 22));
    Well(p, QRectF(877, 341, 24, 63), SliderWell);

    // The display: light, so that the black volume and hint texts read on it.
    const QRectF lcd(706, 340, 150, 49);
    Well(p, lcd, QColor(186, 202, 176));
    QLinearGradient glass(0, lcd.top(), 0, lcd.bottom());
    glass.setColorAt(0.0, QColor(204, 218, 192));
    glass.setColorAt(1.0, QColor(180, 196, 170));
    p.setBrush(glass);
    p.drawRoundedRect(lcd.adjusted(1, 2, -1, -1), 2, 2);
    p.setPen(QPen(QColor(150, 166, 142), 1));
    p.drawLine(QPointF(710, 366.5), QPointF(852, 366.5));

    Groove(p, 409, 668, 898);
    Well(p, QRectF(726, 416, 113, 18), QColor(10, 12, 18));
    Well(p, QRectF(845, 416, 54, 21), QColor(30, 38, 58));
    Groove(p, 458, 668, 898);

    Screw(p, QPointF(665, 487));
    Screw(p, QPointF(901, 487));
}

// ---- pictures ----------------------------------------------------------------------------------

// Turns an antialiased drawing on a transparent canvas into an opaque picture on the outside
// colour: pixels covered at least half are the drawing's own colour at full strength, the
// others outside. The outline then has no pale fringe, and no pixel inside is pure white.
QImage FlattenOnWhite(const QImage& art)
{
    QImage out(art.size(), QImage::Format_RGB32);
    for (int y = 0; y < art.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(art.constScanLine(y));
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < art.width(); ++x) {
            const QRgb px = qUnpremultiply(src[x]);
            if (qAlpha(px) < 128)
                dst[x] = qRgb(255, 255, 255);
            else if ((px & 0xFFFFFF) == 0xFFFFFF)
                dst[x] = qRgb(254, 254, 254);
            else
                dst[x] = px | 0xFF000000;
        }
    }
    return out;
}

// Closes the pinholes that antialiased edges leave between touching parts (a few pixels
// between a stand's legs and its hub, say): enclosed outside areas smaller than maxArea take
// the colours of their edges, grown inwards. Larger gaps between legs stay see-through.
void FillPinholes(QImage& img, int maxArea)
{
    const int w = img.width();
    const int h = img.height();
    const QRgb outside = qRgb(255, 255, 255);
    std::vector<char> seen(static_cast<size_t>(w) * h, 0);
    std::vector<QPoint> area;
    std::vector<QPoint> stack;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (seen[y0 * w + x0] || img.pixel(x0, y0) != outside)
                continue;
            area.clear();
            stack.assign(1, QPoint(x0, y0));
            seen[y0 * w + x0] = 1;
            bool enclosed = true;
            while (!stack.empty()) {
                const QPoint pt = stack.back();
                stack.pop_back();
                area.push_back(pt);
                if (pt.x() == 0 || pt.y() == 0 || pt.x() == w - 1 || pt.y() == h - 1)
                    enclosed = false;
                for (const QPoint& d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = pt + d;
                    if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h ||
                        seen[n.y() * w + n.x()] || img.pixel(n) != outside)
                        continue;
                    seen[n.y() * w + n.x()] = 1;
                    stack.push_back(n);
                }
            }
            if (!enclosed || static_cast<int>(area.size()) >= maxArea)
                continue;
            // Grow the surrounding colours inwards, one ring at a time.
            while (!area.empty()) {
                std::vector<std::pair<QPoint, QRgb>> ring;
                std::vector<QPoint> rest;
                for (const QPoint& pt : area) {
                    int r = 0, g = 0, b = 0, n = 0;
                    for (const QPoint& d :
                         {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                        const QRgb c = img.pixel(pt + d);
                        if (c == outside)
                            continue;
                        r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
                    }
                    if (n)
                        ring.push_back({pt, qRgb(r / n, g / n, b / n)});
                    else
                        rest.push_back(pt);
                }
                for (const auto& [pt, c] : ring)
                    img.setPixel(pt, c == outside ? qRgb(254, 254, 254) : c);
                area.swap(rest);
            }
        }
    }
}

// Keys the small pictures: nearly uncovered pixels take the key colour, the others are
// blended with the matte, and never come out as the key colour themselves.
QImage FlattenOnKey(const QImage& art, const Keying& keying)
{
    const QColor& key = keying.key;
    const QColor& matte = keying.matte;
    QImage out(art.size(), QImage::Format_RGB32);
    for (int y = 0; y < art.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(art.constScanLine(y));
        for (int x = 0; x < art.width(); ++x) {
            const int a = qAlpha(src[x]);
            if (a < 40) {
                out.setPixel(x, y, key.rgb());
                continue;
            }
            const QRgb u = qUnpremultiply(src[x]);
            auto mix = [a](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
            QRgb c = qRgb(mix(qRed(u), matte.red()), mix(qGreen(u), matte.green()),
                          mix(qBlue(u), matte.blue()));
            if (c == key.rgb())
                c = qRgb(qRed(c), qGreen(c), qBlue(c) ^ 1);
            out.setPixel(x, y, c);
        }
    }
    return out;
}

QImage Canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage DrumPicture()
{
    QImage art = Canvas(PictureWidth, PictureHeight);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);

    // Back to front: stands, the bass drum and what hangs on it, the floor tom, the snare,
    // the hi-hat, then the cymbals on top of their stands; the panel on its arm last.
    CymbalStand(p, QPointF(222, 80), QPointF(214, 474), 520, 40);
    CymbalStand(p, QPointF(421, 124), QPointF(440, 470), 514, 36);
    CymbalStand(p, QPointF(545, 150), QPointF(586, 472), 522, 40);
    DrawHiHatStand(p);

    DrawTomMounts(p);
    DrawBassDrum(p);
    DrawRackTom(p, Tom1, 17, 6);
    DrawRackTom(p, Tom2, 17, 6);
    DrawRackTom(p, Tom3, 10, 6);
    DrawFloorTom(p);
    DrawSnare(p);
    DrawHiHatPedal(p);
    DrawHiHat(p);
    DrawCrash(p, Crash1, 200);
    DrawCrash(p, Crash2, 195);
    DrawRide(p);
    DrawPanel(p);
    p.end();
    QImage picture = FlattenOnWhite(art);
    FillPinholes(picture, 40);
    return picture;
}

QImage Glyph(void (*draw)(QPainter&))
{
    QImage art = Canvas(16, 16);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    return FlattenOnKey(art, GlyphKeying);
}

void DrawOpenGlyph(QPainter& p)
{
    const QColor edge(96, 64, 8);
    p.setPen(QPen(edge, 1));
    p.setBrush(QColor(222, 170, 52));
    QPolygonF back;
    back << QPointF(1.5, 3.5) << QPointF(6, 3.5) << QPointF(7.5, 5) << QPointF(13.5, 5)
         << QPointF(13.5, 13.5) << QPointF(1.5, 13.5);
    p.drawPolygon(back);
    p.setBrush(QColor(252, 214, 108));
    QPolygonF flap;
    flap << QPointF(4, 7.5) << QPointF(15, 7.5) << QPointF(12.5, 13.5) << QPointF(1.5, 13.5);
    p.drawPolygon(flap);
}

void DrawPlayGlyph(QPainter& p)
{
    QLinearGradient g(0, 3, 0, 13);
    g.setColorAt(0.0, QColor(140, 236, 130));
    g.setColorAt(1.0, QColor(40, 160, 50));
    p.setPen(QPen(QColor(16, 70, 20), 1));
    p.setBrush(g);
    QPolygonF tri;
    tri << QPointF(4.5, 2.5) << QPointF(13, 8) << QPointF(4.5, 13.5);
    p.drawPolygon(tri);
}

void DrawStopGlyph(QPainter& p)
{
    QLinearGradient g(0, 3.5, 0, 12.5);
    g.setColorAt(0.0, QColor(246, 132, 116));
    g.setColorAt(1.0, QColor(176, 40, 32));
    p.setPen(QPen(QColor(80, 14, 10), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1.5, 1.5);
}

void DrawPowerGlyph(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 118, 96), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(2.5, 3, 11, 11), 120 * 16, 300 * 16);
    p.drawLine(QPointF(8, 1.8), QPointF(8, 7.5));
}

void DrawHelpGlyph(QPainter& p)
{
    QRadialGradient g(QPointF(6, 5), 9);
    g.setColorAt(0.0, QColor(130, 190, 252));
    g.setColorAt(1.0, QColor(36, 104, 206));
    p.setPen(QPen(QColor(14, 44, 100), 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(8, 8), 7, 7);
    // The question mark, drawn as a hook, a stem and a dot.
    const QColor mark(250, 250, 250);
    QPainterPath hook;
    hook.moveTo(5.4, 6.2);
    hook.cubicTo(5.4, 3.0, 10.8, 3.0, 10.8, 6.0);
    hook.cubicTo(10.8, 7.8, 8.2, 8.0, 8.2, 10.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    p.drawEllipse(QPointF(8.2, 12.4), 1.1, 1.1);
}

// The slider's groove, 18 x 57: a dark slot between scale marks.
QImage TrackBar()
{
    QImage art = Canvas(18, 57);
    QPainter p(&art);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(6, 8, 12));
    p.drawRect(QRectF(7, 2, 4, 53));
    p.setBrush(QColor(104, 118, 146));
    p.drawRect(QRectF(11, 2, 1, 53));
    p.drawRect(QRectF(7, 55, 5, 1));
    for (int y = 4; y <= 52; y += 8) {
        p.setBrush(QColor(128, 142, 170));
        p.drawRect(QRectF(2, y, 3, 1));
        p.drawRect(QRectF(14, y, 3, 1));
    }
    p.end();
    return FlattenOnKey(art, SliderKeying);
}

// The slider's knob, 18 x 8: a fader cap with an index line across it.
QImage TrackThumb()
{
    QImage art = Canvas(18, 8);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 8);
    g.setColorAt(0.0, QColor(236, 238, 242));
    g.setColorAt(0.5, QColor(176, 182, 194));
    g.setColorAt(1.0, QColor(108, 114, 128));
    p.setPen(QPen(QColor(30, 34, 42), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 17, 7), 2.2, 2.2);
    p.setPen(QPen(QColor(24, 28, 34), 1));
    p.drawLine(QPointF(2, 4), QPointF(16, 4));
    p.end();
    return FlattenOnKey(art, SliderKeying);
}

// ---- output and checks -----------------------------------------------------------------------

void PutLe(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 24 bits per pixel, bottom-up rows padded to 4 bytes, with a plain BITMAPINFOHEADER.
bool WriteBmp(const QImage& img, const QString& path)
{
    const int w = img.width();
    const int h = img.height();
    const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = stride * static_cast<uint32_t>(h);
    QByteArray out;
    out.append("BM");
    PutLe(out, 14 + 40 + pixelBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, 14 + 40, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<uint32_t>(w), 4);
    PutLe(out, static_cast<uint32_t>(h), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4); // uncompressed
    PutLe(out, pixelBytes, 4);
    PutLe(out, 2835, 4); // 72 dots per inch
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const QRgb px = img.pixel(x, y);
            out.append(static_cast<char>(qBlue(px)));
            out.append(static_cast<char>(qGreen(px)));
            out.append(static_cast<char>(qRed(px)));
        }
        for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < stride; ++pad)
            out.append('\0');
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool IsOutside(QRgb px)
{
    return (px & 0xFFFFFF) == 0xFFFFFF;
}

double Luma(QRgb px)
{
    return 0.299 * qRed(px) + 0.587 * qGreen(px) + 0.114 * qBlue(px);
}

struct AreaStats
{
    double covered = 0; // share of pixels inside the outline
    double meanLuma = 0;
    double minLuma = 255;
    double maxLuma = 0;
};

AreaStats Measure(const QImage& img, const Box& b)
{
    AreaStats s;
    int inside = 0;
    double sum = 0;
    for (int y = b.y; y < b.y + b.h; ++y) {
        for (int x = b.x; x < b.x + b.w; ++x) {
            const QRgb px = img.pixel(x, y);
            if (IsOutside(px))
                continue;
            ++inside;
            const double l = Luma(px);
            sum += l;
            s.minLuma = std::min(s.minLuma, l);
            s.maxLuma = std::max(s.maxLuma, l);
        }
    }
    s.covered = static_cast<double>(inside) / (b.w * b.h);
    s.meanLuma = inside ? sum / inside : 0;
    return s;
}

// White letters need a dark ground, black ones a light ground, and every control must lie
// inside the outline (else the window has a hole under it).
constexpr double MaxLumaUnderWhite = 140;
constexpr double MaxMeanLumaUnderWhite = 100;
constexpr double MinLumaUnderBlack = 170;
constexpr double MinPadCoverage = 0.6;

bool CheckPicture(const QImage& img)
{
    bool ok = true;
    auto fail = [&ok](const char* what, const char* name) {
        std::printf("  FAILED: %s %s\n", what, name);
        ok = false;
    };
    if (!IsOutside(img.pixel(0, 0)))
        fail("top-left pixel is not the outside colour", "");
    for (int y = 0; y < img.height(); ++y)
        for (int x = ClientWidth; x < img.width(); ++x)
            if (!IsOutside(img.pixel(x, y))) {
                fail("drawing beyond the client width", "");
                y = img.height();
                break;
            }

    std::printf("drums.bmp %dx%d\n  %-12s %8s %10s %14s\n", img.width(), img.height(), "drum",
                "pad", "label", "label luma");
    for (const Drum* d : AllDrums) {
        const AreaStats pad = Measure(img, d->pad);
        const AreaStats label = Measure(img, d->label);
        std::printf("  %-12s %7.0f%% %9.0f%% %6.0f mean %4.0f max\n", d->name, pad.covered * 100,
                    label.covered * 100, label.meanLuma, label.maxLuma);
        if (pad.covered < MinPadCoverage)
            fail("too little drum under the pad of", d->name);
        if (label.covered < 1 || label.maxLuma > MaxLumaUnderWhite ||
            label.meanLuma > MaxMeanLumaUnderWhite)
            fail("key label not on a dark drum:", d->name);
    }
    std::printf("  %-12s %8s %14s\n", "control", "inside", "luma min-max");
    for (const Control& c : PanelControls) {
        const AreaStats s = Measure(img, c.box);
        std::printf("  %-12s %7.0f%% %6.0f-%.0f\n", c.name, s.covered * 100, s.minLuma, s.maxLuma);
        if (s.covered < 1)
            fail("control not inside the outline:", c.name);
        if (c.ink == Ink::White &&
            (s.maxLuma > MaxLumaUnderWhite || s.meanLuma > MaxMeanLumaUnderWhite))
            fail("white text not on a dark ground:", c.name);
        if (c.ink == Ink::Black && s.minLuma < MinLumaUnderBlack)
            fail("black text not on a light ground:", c.name);
    }
    return ok;
}

bool CheckKeyed(const QImage& img, const QColor& key, const char* name)
{
    const bool keyed = img.pixel(0, img.height() - 1) == key.rgb();
    std::printf("%s %dx%d%s\n", name, img.width(), img.height(),
                keyed ? "" : "  FAILED: bottom-left pixel is not the key colour");
    return keyed;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));

    bool ok = true;
    const QImage drums = DrumPicture();
    ok &= CheckPicture(drums);
    ok &= WriteBmp(drums, dir.filePath("drums.bmp"));

    const struct
    {
        const char* file;
        QImage image;
        QColor key;
    } small[] = {
        {"open.bmp", Glyph(DrawOpenGlyph), GlyphKeying.key},
        {"play.bmp", Glyph(DrawPlayGlyph), GlyphKeying.key},
        {"stop.bmp", Glyph(DrawStopGlyph), GlyphKeying.key},
        {"power.bmp", Glyph(DrawPowerGlyph), GlyphKeying.key},
        {"help.bmp", Glyph(DrawHelpGlyph), GlyphKeying.key},
        {"trackbar_bar.bmp", TrackBar(), SliderKeying.key},
        {"trackbar_thumb.bmp", TrackThumb(), SliderKeying.key},
    };
    for (const auto& s : small) {
        ok &= CheckKeyed(s.image, s.key, s.file);
        ok &= WriteBmp(s.image, dir.filePath(s.file));
    }
    return ok ? 0 : 1;
}
