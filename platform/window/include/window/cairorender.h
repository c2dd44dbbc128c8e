/*
** Drawing a display list with cairo and Pango: the one renderer behind
** the GTK windows, GTK printing and print preview, and the PDF files the
** headless backend prints to, so that paper shows what the screen shows.
*/
#ifndef WINDOW_CAIRORENDER_H
#define WINDOW_CAIRORENDER_H

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>

#include "window/backend.h"

namespace wnd {

/* The Pango description of a font; the caller frees it. */
PangoFontDescription *DescribeFont(const FontSpec &font);

/* Text is laid out with metric hinting off, for measuring as for drawing:
** each glyph then advances by its size in the drawing's own coordinates,
** at whatever scale that is drawn (a zoomed-out preview, paper, a screen
** of two device pixels a point), so a text takes the width it was
** measured at.  Hinted advances are rounded to whole device pixels at
** the size drawn: a zoomed-out preview's text came out up to a few
** points wider than its measure, and a cell's right-aligned number
** crossed the cell's edge.  Positions still round to whole units of the
** drawing's coordinates. */
void SetTextLayoutOptions(PangoContext *ctx);

/* Text measured as the renderer lays it out, in pixels (points on
** paper): the width of text, and the metrics of a font (the widest
** character taken as a capital W's width, the digits' overhang from
** their glyphs' ink bounds), computed once per font and kept. */
int32_t TextWidthAsDrawn(const FontSpec &font, const std::string &text);
/* The width of text as a layout of its own gives it: what
** TextWidthAsDrawn answers for every text.  With ctx, the layout is made
** on ctx and measured with its options. */
int32_t TextWidthByLayout(const FontSpec &font, const std::string &text);
int32_t TextWidthByLayout(PangoContext *ctx, const FontSpec &font, const std::string &text);
/* The same width found by shaping text as the one run a layout makes of
** it, without the layout (textwidth.cpp): for printable ASCII with a
** letter, in a font that holds all of printable ASCII; false, leaving
** *width alone, for any other text or font.  Measured with ctx's
** options, as by a layout made on ctx; a text wider than a layout's
** sums hold (past 2^30 Pango units) is measured by that layout. */
bool TextWidthByShaping(PangoContext *ctx, const FontSpec &font, const std::string &text, int32_t *width);
FontMetrics FontMetricsAsDrawn(const FontSpec &font);
/* The family of the face font is drawn with: the face asked for, or the
** one the font configuration chose in its place. */
std::string FontFamilyAsDrawn(const FontSpec &font);

/* How a clipped text whose ink reaches its clip is drawn on pixels: into
** a group of its own, then painted through the clip.  Bounded, the group
** is drawn over the text's own box (its ink and its logical box in device
** space, under any transformation, on whole device pixels with two to
** spare, within the target), so the text costs what it covers wherever
** it lies; Whole, the group covers the whole target, the plain way that
** the bounded one draws pixel for pixel on an image. */
enum class TextGroups { Bounded, Whole };

/* Replays list onto cr in its current coordinates (no background).
**
** Lists are drawn on one thread at a time, as every caller draws them:
** GTK's windows, its print preview and its pages on paper in its main
** loop, the headless backend and the benchmarks on the thread that
** drives them.  Drawing shares Pango's and cairo's fonts and this
** layer's own measuring context and kept metrics, none of which is
** guarded: two lists drawn at once on two threads crashed in cairo's
** glyph extents.  A thread's twin memory (see the renderer) is its own,
** so a list may be drawn on another thread than the last one.
**
** A text's font is described (DescribeFont) at its size in pixels, at
** most 1,000: a text of 3,000 pixels is drawn at 1,000, so zoomed 4.7
** times it is drawn.  A text is drawn unless drawing it would ask
** FreeType for an em past its largest, 65535 pixels along either axis,
** reckoned as cairo and Pango ask for their fonts.  Cairo takes a font's
** matrix, cr's transformation and, when it draws, the surface's device
** scale apart along the font's axes: the em along x is the length of the
** image of the x unit vector, the em along y the area over that length.
** Pango asks for each font of the text under the transformation;
** measures the font's metrics on a sample laid out at the size
** fontconfig gave the font (its em times the transformation's scale
** along y, or a bitmap face's own strike), under the transformation
** again; and draws a character no font has as a box of hex digits in the
** monospace face.  A stretch or a shear along x leaves the em along y as
** it was: twelve pixels stretched 100 times along x, or sheared along x
** by 300 times their height (x' = x + 300 y), are drawn; stretched 100
** times along y, Pango's sample asks for 120000 pixels along y, and the
** text draws nothing.  Nor is a text drawn whose glyph cairo would draw
** as a picture larger than its largest image, 32767 pixels on a side (an
** emoji of 1,000 pixels stretched 30 times along x): cairo failed it and
** put cr in error, dropping the rest of the list.
** Past the font engine's largest em the text draws nothing: asked for
** such a font, cairo failed every size of the font's file from then on,
** and later lists lost their texts (see the renderer). */
void RenderDisplayList(cairo_t *cr, const DisplayList &list, TextGroups groups = TextGroups::Bounded);

/* A print preview's picture of page `page` of job at zoom: grey around
** the sheet, which is white and drawn 10 pixels from the top left
** corner, its page inside the margins.  The picture is
** PreviewPictureSize large. */
void RenderPreviewPage(cairo_t *cr, const PrintJob &job, size_t page, double zoom);
Size PreviewPictureSize(const PageSetup &setup, double zoom);

/* Writes the job's pages as a PDF file, one sheet of the job's paper per
** page, each page drawn inside the margins; false with a message in
** *error when the file cannot be written. */
bool WritePdf(const std::string &path, const PrintJob &job, std::string *error);

}  // namespace wnd

#endif
