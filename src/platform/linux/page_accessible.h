// The browser view's drawing area and what it tells screen readers (ATK): its page's tables,
// cells, pictures and text, as GTK's own widgets tell theirs.
#pragma once

#include <gtk/gtk.h>

#include "platform/linux/page_reading.h"

// A drawing area whose accessible is the shown page.
GtkWidget* NewPageArea();
// The area now shows this page: its accessible children and text are replaced, with the events
// a screen reader announces a new page by.
void PageAreaShowReading(GtkWidget* area, PageReading reading);
// The same page laid out again (a resize): its parts keep their objects and take their new
// places, without announcing anything.
void PageAreaMoveParts(GtkWidget* area, const PageReading& reading);
