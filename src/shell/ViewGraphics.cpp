#include "shell/ViewGraphics.h"

#include "base/AsciiText.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

#include <array>

namespace kestrova {

bool IsSoftwareRenderer(std::string_view renderer)
{
    // Mesa's rasterizers on the processor, and the fallback of a virtual
    // machine with no 3D support.
    static constexpr std::array<std::string_view, 5> Names = {"llvmpipe", "softpipe", "software rasterizer", "swrast",
                                                              "microsoft basic render"};
    const std::string lower = LowerAscii(std::string(renderer));
    for (const std::string_view name : Names)
        if (lower.find(name) != std::string::npos)
            return true;
    return false;
}

namespace {

// The renderer string of the OpenGL the views would use; empty when there is
// no OpenGL at all.
std::string OpenGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = name ? name : "";
    context.doneCurrent();
    return renderer;
}

} // namespace

void ChooseViewGraphics()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    const std::string renderer = OpenGlRenderer();
    if (renderer.empty() || IsSoftwareRenderer(renderer))
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
}

} // namespace kestrova
