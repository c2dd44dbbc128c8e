/*
** What the select's three files share: the page's choice lists and their
** storage (choicelist.cpp), the walk that draws a row or a column of them
** (selectwalk.cpp), and the widget (widgetselect.cpp).
*/
#ifndef PAGERUNTIME_SELECTLOCAL_H
#define PAGERUNTIME_SELECTLOCAL_H

#include <cstdint>

#include "pageruntime/frame.h"
#include "pageruntime/widgettypes.h"

/* ---- choicelist.cpp ---- */

/* The list of a page's "choices" string in the select's styles, made once
** per string and pair of styles as they measure and shared after; null
** (after the message) past the page's bound or when memory is short. */
ChoiceList *PageChoices(Frame *frame, const char *list, const SelectWidget *s);
/* Frees a list, its choices, index, text and gauges (null: nothing). */
void ChoiceListFree(ChoiceList *l);
/* Measures choice k of l once, in the style given. */
void ChoiceMeasure(ChoiceList *l, int32_t k, const TextStyle *style);

/* ---- selectwalk.cpp ---- */

/* Sets the style and draws the run at (x, y); the style is set wherever
** the run lies, as a pass over every choice sets each choice's. */
void SelectDrawAt(const TextStyle *style, const char *text, int32_t length, int64_t x, int64_t y);
/* Draws a showAll select's row or column: the choices that can show, with
** the pixels of a pass over all of them, and leaves the text attribute as
** that pass leaves it. */
void SelectDrawAll(SelectWidget *s);

#endif
