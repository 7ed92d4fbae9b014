/*
 * Keeps a global pointer to the window constructed last, null once that one is destroyed.
 */
#include "platform/render/window.h"

namespace zv {
namespace {
Window* g_current = nullptr;
}  // namespace

Window::Window() {
    g_current = this;
}

Window::~Window() {
    // Destroying an older window must leave a newer one current.
    if (g_current == this)
        g_current = nullptr;
}

Window* Window::Current() {
    return g_current;
}

}  // namespace zv
