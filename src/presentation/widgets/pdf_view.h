#pragma once

class QPdfView;
class QWidget;

namespace ravlo {

// A PDF view, made so that a sanitized build's leak checker passes over what Qt 6.4's view never
// frees (the page renderer's thread and the scroller it grabs): a suppression by name would need
// full stacks for every allocation, which makes each one many times slower.
QPdfView *newPdfView(QWidget *parent);

// Whether this process made a PDF view: its renderer thread may still draw a page at exit.
bool pdfViewMade();

} // namespace ravlo
