/*
** Printing with GTK's print operation, the page setup dialog, and the
** print preview window.  Pages are display lists in points from the top
** left of the printable area; the operation works in points, so each page
** is replayed as it is.
*/
#include <algorithm>
#include <cstdio>

#include "gtkframe.h"
#include "window/cairorender.h"

namespace wnd {

namespace gtkprint {
namespace {

using FS = GtkBackend::FrameState;

// Builds a new GtkPageSetup that the caller must unref. The paper is looked up by name; if that
// size comes back under one point wide, a custom size is built instead from the spec's width and
// height in points. The one margin is set on all four sides.
GtkPageSetup *ToGtk(const PageSetup &s) {
  GtkPageSetup *g = gtk_page_setup_new();
  GtkPaperSize *paper = gtk_paper_size_new(s.paper.c_str());
  if (gtk_paper_size_get_width(paper, GTK_UNIT_POINTS) < 1) {
    gtk_paper_size_free(paper);
    paper = gtk_paper_size_new_custom(s.paper.c_str(), s.paper.c_str(), s.width, s.height, GTK_UNIT_POINTS);
  }
  gtk_page_setup_set_paper_size(g, paper);
  gtk_paper_size_free(paper);
  // width and height always describe the portrait sheet, so landscape only sets the orientation
  // here.
  gtk_page_setup_set_orientation(g, s.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(g, s.margin, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(g, s.margin, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(g, s.margin, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(g, s.margin, GTK_UNIT_POINTS);
  return g;
}

// s starts as a default PageSetup, so s.margin here is PageSetup's default (36) and not the
// current setup's margin. If GTK's margins are 18, 18, 25 and 18, m is 25 and the margin stays 36;
// if one of them is 40, it becomes 40.
PageSetup FromGtk(GtkPageSetup *g) {
  PageSetup s;
  GtkPaperSize *paper = gtk_page_setup_get_paper_size(g);
  s.paper = gtk_paper_size_get_name(paper);
  s.width = gtk_paper_size_get_width(paper, GTK_UNIT_POINTS);
  s.height = gtk_paper_size_get_height(paper, GTK_UNIT_POINTS);
  GtkPageOrientation o = gtk_page_setup_get_orientation(g);
  // Both landscape orientations count as landscape, so a reversed page still swaps SheetWidth and
  // SheetHeight.
  s.landscape = o == GTK_PAGE_ORIENTATION_LANDSCAPE || o == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE;
  /* The program's margin, or the printer's when it needs more. */
  double m = std::max({gtk_page_setup_get_top_margin(g, GTK_UNIT_POINTS),
                       gtk_page_setup_get_bottom_margin(g, GTK_UNIT_POINTS),
                       gtk_page_setup_get_left_margin(g, GTK_UNIT_POINTS),
                       gtk_page_setup_get_right_margin(g, GTK_UNIT_POINTS)});
  s.margin = std::max(s.margin, m);
  return s;
}

// GTK calls this once per page with a 0-based page number. PrintPages sets the unit to points, so
// each display list is replayed in the printable area's coordinates without scaling. An
// out-of-range page draws nothing.
void OnDrawPage(GtkPrintOperation *, GtkPrintContext *ctx, gint page, gpointer data) {
  const PrintJob *job = static_cast<const PrintJob *>(data);
  if (page < 0 || (size_t)page >= job->pages.size()) return;
  RenderDisplayList(gtk_print_context_get_cairo_context(ctx), job->pages[(size_t)page]);
}

/* The preview window's state: the page shown and the zoom. */
struct Preview {
  const PrintJob *job = nullptr;
  GtkWidget *area = nullptr;
  GtkWidget *label = nullptr;
  GtkWidget *prev = nullptr, *next = nullptr;
  // A 0-based index into job->pages; the label shows it plus one.
  size_t page = 0;
  // The buttons only change this by factors of 1.25, kept within 0.25 to 4.
  double zoom = 1.0;

  // Sizes the drawing area to the zoomed picture so the scrolled window scrolls over it. Prev is
  // disabled on the first page and Next on the last. It then queues a redraw so the new page or
  // zoom is painted.
  void Update() {
    Size picture = PreviewPictureSize(job->setup, zoom);
    gtk_widget_set_size_request(area, picture.cx, picture.cy);
    char text[64];
    std::snprintf(text, sizeof text, "Page %zu of %zu", page + 1, job->pages.size());
    gtk_label_set_text(GTK_LABEL(label), text);
    gtk_widget_set_sensitive(prev, page > 0);
    gtk_widget_set_sensitive(next, page + 1 < job->pages.size());
    gtk_widget_queue_draw(area);
  }
};

gboolean OnPreviewDraw(GtkWidget *, cairo_t *cr, gpointer data) {
  auto *p = static_cast<Preview *>(data);
  RenderPreviewPage(cr, *p->job, p->page, p->zoom);
  return TRUE;
}

// The buttons' actions, stored on each button under "wnd-preview" and read back by
// OnPreviewButton.
enum : int { kNext = 1, kPrev, kZoomIn, kZoomOut };

void OnPreviewButton(GtkWidget *w, gpointer data) {
  auto *p = static_cast<Preview *>(data);
  switch (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "wnd-preview"))) {
    // Each case clamps the change, so a press at a limit changes nothing and only redraws.
    case kNext: if (p->page + 1 < p->job->pages.size()) p->page++; break;
    case kPrev: if (p->page > 0) p->page--; break;
    // Starting from 1.0, seven presses give 4.77, which is cut to 4.0; seven Zoom Outs give 0.21,
    // which is raised to 0.25.
    case kZoomIn: p->zoom = std::min(p->zoom * 1.25, 4.0); break;
    case kZoomOut: p->zoom = std::max(p->zoom / 1.25, 0.25); break;
  }
  p->Update();
}

}  // namespace
}  // namespace gtkprint

// Once a dialog has chosen a setup, the GTK object is what is read back; before that, the stored
// page_setup_ is used.
PageSetup GtkBackend::GetPageSetup() {
  return fr_->page_setup ? gtkprint::FromGtk(fr_->page_setup) : page_setup_;
}

bool GtkBackend::PageSetupDialog() {
  FrameState *fr = fr_.get();
  if (!fr->win || fr->lost) return false;
  // With no earlier choice, a temporary setup is made from page_setup_ and unreffed right after
  // the dialog.
  GtkPageSetup *old = fr->page_setup ? fr->page_setup : gtkprint::ToGtk(page_setup_);
  GtkPageSetup *chosen = gtk_print_run_page_setup_dialog(GTK_WINDOW(fr->win), old, fr->print_settings);
  if (old != fr->page_setup) g_object_unref(old);
  // A null answer leaves both the GTK setup and page_setup_ as they were.
  if (!chosen) return false;
  if (fr->page_setup) g_object_unref(fr->page_setup);
  fr->page_setup = chosen;
  page_setup_ = gtkprint::FromGtk(chosen);
  return true;
}

/* Once the frame is lost nothing is asked or printed: the program is
** ending, and takes it for a print cancelled. */
bool GtkBackend::PrintPages(const PrintJob &job, std::string *error) {
  FrameState *fr = fr_.get();
  if (fr->lost) {
    if (error) error->clear();
    return false;
  }
  // The operation works in points with the job's setup as its default page, and reuses any
  // settings from the last print the user accepted.
  GtkPrintOperation *op = gtk_print_operation_new();
  gtk_print_operation_set_n_pages(op, (gint)job.pages.size());
  gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
  gtk_print_operation_set_job_name(op, job.title.c_str());
  GtkPageSetup *setup = gtkprint::ToGtk(job.setup);
  gtk_print_operation_set_default_page_setup(op, setup);
  g_object_unref(setup);
  if (fr->print_settings) gtk_print_operation_set_print_settings(op, fr->print_settings);
  // The job is passed as user data for the draw-page callback. gtk_print_operation_run blocks
  // here, so the job outlives every callback.
  g_signal_connect(op, "draw-page", G_CALLBACK(gtkprint::OnDrawPage), const_cast<PrintJob *>(&job));
  GError *err = nullptr;
  GtkPrintOperationResult r = gtk_print_operation_run(
      op, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, fr->win ? GTK_WINDOW(fr->win) : nullptr, &err);
  // Only APPLY counts as printed. A cancel leaves *error empty, and an error result writes
  // GError's message into *error.
  bool ok = r == GTK_PRINT_OPERATION_RESULT_APPLY;
  if (ok) {
    if (fr->print_settings) g_object_unref(fr->print_settings);
    // The settings the user chose are kept, with a reference of their own, for the next print.
    fr->print_settings = GTK_PRINT_SETTINGS(g_object_ref(gtk_print_operation_get_print_settings(op)));
  } else if (error) {
    *error = r == GTK_PRINT_OPERATION_RESULT_ERROR
                 ? std::string("Printing failed: ") + (err ? err->message : "unknown error")
                 : std::string();
  }
  if (err) g_error_free(err);
  g_object_unref(op);
  return ok;
}

PreviewEnd GtkBackend::PreviewPages(const PrintJob &job) {
  FrameState *fr = fr_.get();
  if (!fr->win || fr->lost) return PreviewEnd::Close;
  // p lives on this stack frame while buttons and the draw handler hold its address. This holds
  // only because the dialog is destroyed before returning.
  gtkprint::Preview p;
  p.job = &job;
  // Response 1 is Print and 2 is Close.
  GtkWidget *dlg = gtk_dialog_new_with_buttons("Print Preview", GTK_WINDOW(fr->win), GTK_DIALOG_MODAL,
                                               "_Print...", 1, "_Close", 2, nullptr);
  gtk_window_set_default_size(GTK_WINDOW(dlg), 700, 800);
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dlg));
  GtkWidget *bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  const struct {
    const char *text;
    int what;
  } kButtons[] = {{"Prev Page", gtkprint::kPrev}, {"Next Page", gtkprint::kNext},
                  {"Zoom In", gtkprint::kZoomIn}, {"Zoom Out", gtkprint::kZoomOut}};
  for (const auto &b : kButtons) {
    GtkWidget *w = gtk_button_new_with_label(b.text);
    g_object_set_data(G_OBJECT(w), "wnd-preview", GINT_TO_POINTER(b.what));
    g_signal_connect(w, "clicked", G_CALLBACK(gtkprint::OnPreviewButton), &p);
    gtk_box_pack_start(GTK_BOX(bar), w, FALSE, FALSE, 0);
    // Prev and Next are kept so Update can enable or disable them.
    if (b.what == gtkprint::kPrev) p.prev = w;
    if (b.what == gtkprint::kNext) p.next = w;
  }
  p.label = gtk_label_new("");
  gtk_box_pack_start(GTK_BOX(bar), p.label, FALSE, FALSE, 8);
  GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
  p.area = gtk_drawing_area_new();
  g_signal_connect(p.area, "draw", G_CALLBACK(gtkprint::OnPreviewDraw), &p);
  gtk_container_add(GTK_CONTAINER(scroll), p.area);
  gtk_box_pack_start(GTK_BOX(content), bar, FALSE, FALSE, 4);
  gtk_box_pack_start(GTK_BOX(content), scroll, TRUE, TRUE, 0);
  // Sets the area's size and the label before the first show.
  p.Update();
  gtk_widget_show_all(dlg);
  // Once the frame is lost, RunModalDialog answers without showing the dialog, and anything but 1
  // ends as Close.
  gint r = RunModalDialog(fr, dlg);
  gtk_widget_destroy(dlg);
  return r == 1 ? PreviewEnd::Print : PreviewEnd::Close;
}

}  // namespace wnd
