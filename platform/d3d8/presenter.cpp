/*
 * Keeps the installed presenter in one file-local pointer, null until SetPresenter installs one.
 */
#include "platform/d3d8/presenter.h"

namespace {
Presenter* s_presenter = nullptr;
}

void SetPresenter(Presenter* presenter) { s_presenter = presenter; }
Presenter* GetPresenter() { return s_presenter; }
