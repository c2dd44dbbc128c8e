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

/* Replays list onto cr in its current coordinates (no background). */
void RenderDisplayList(cairo_t *cr, const DisplayList &list);

/* Writes the job's pages as a PDF file, one sheet of the job's paper per
** page, each page drawn inside the margins; false with a message in
** *error when the file cannot be written. */
bool WritePdf(const std::string &path, const PrintJob &job, std::string *error);

}  // namespace wnd

#endif
