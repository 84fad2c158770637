/*
 * Paints the video window's tiles in one of two ways. The raster canvas hands each paint event's
 * region to CVideoWnd::PaintGdi. The OpenGL canvas keeps three luminance textures (Y, U, V) for
 * each of up to 16 channels and turns them into RGB in a fragment shader. CVideoWnd::ProbeOpenGl
 * compiles the same shader sources in a throwaway context, so failure is known before any OpenGL
 * widget exists. On the OpenGL canvas, initializeGL must set m_ready before Upload, DrawPicture or
 * paintGL do anything. paintGL clears the widget and calls back into CVideoWnd::PaintGl, from
 * which Upload is called.
 */
#include "media/VideoCanvas.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPaintEvent>

#include "media/VideoWnd.h"
#include "platform/sys/Trace.h"

// ---------------------------------------------------------------- raster

CVideoCanvas::CVideoCanvas(CVideoWnd* wnd, QWidget* parent) : QWidget(parent), m_wnd(wnd)
{
    // Qt skips erasing the background before paintEvent, so PaintGdi has to cover the whole region
    // it is given. Mouse events are delivered as if this widget were not there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// All drawing is left to the window; the canvas only passes on the region that needs repainting.
void CVideoCanvas::paintEvent(QPaintEvent* e) { m_wnd->PaintGdi(this, e->region()); }

// ---------------------------------------------------------------- OpenGL

namespace {

// BT.601 studio swing with the converter's own constants (74, 102, 25, 52,
// 129 over 64), so both paths show the same colours.
const char* kVertex = R"(
attribute vec2 a_pos;
attribute vec2 a_tex;
varying vec2 v_tex;
void main() {
    gl_Position = vec4(a_pos, 0.0, 1.0);
    v_tex = a_tex;
}
)";

const char* kFragment = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec2 v_tex;
uniform sampler2D u_y;
uniform sampler2D u_u;
uniform sampler2D u_v;
void main() {
    float y = texture2D(u_y, v_tex).r * 255.0 - 16.0;
    float u = texture2D(u_u, v_tex).r * 255.0 - 128.0;
    float v = texture2D(u_v, v_tex).r * 255.0 - 128.0;
    float l = 74.0 * y;
    vec3 rgb = vec3(l + 102.0 * v, l - 25.0 * u - 52.0 * v, l + 129.0 * u) / 64.0;
    gl_FragColor = vec4(clamp(rgb / 255.0, 0.0, 1.0), 1.0);
}
)";

}  // namespace

// The same strings are compiled by ProbeOpenGl and initializeGL, so the probe tests exactly the
// shader that will be drawn with.
const char* CVideoGlCanvas::VertexSource() { return kVertex; }
const char* CVideoGlCanvas::FragmentSource() { return kFragment; }

bool CVideoWnd::ProbeOpenGl()
{
    // Platforms without a real display cannot host an OpenGL widget; some
    // even crash when one is shown. Ask for a context before any widget.
    const QString platform = QGuiApplication::platformName();
    // These checks run in order and stop at the first failure: platform, context creation,
    // offscreen surface, making the context current, and then GL version and shader link.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    QOpenGLContext ctx;
    if (!ctx.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(ctx.format());
    surface.create();
    if (!surface.isValid() || !ctx.makeCurrent(&surface))
        return false;
    // The attribute/varying shader style needs OpenGL 2.0 or an OpenGL ES context, so an older
    // desktop context fails here without trying to compile.
    bool ok = ctx.isOpenGLES() || ctx.format().majorVersion() >= 2;
    if (ok) {
        QOpenGLShaderProgram program;
        ok = program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex) &&
             program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment) && program.link();
    }
    // The probe context is released before it and the surface go out of scope. The early returns
    // above happen before it was ever made current.
    ctx.doneCurrent();
    if (!ok)
        TRACE("OpenGL drawing not usable: drawing through images\n");
    return ok;
}

CVideoGlCanvas::CVideoGlCanvas(CVideoWnd* wnd, QWidget* parent) : QOpenGLWidget(parent), m_wnd(wnd)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CVideoGlCanvas::~CVideoGlCanvas()
{
    // Deleting textures and the program needs the widget's context to be current. Without m_ready,
    // no textures were ever generated.
    if (m_ready) {
        makeCurrent();
        FreeTextures();
        delete m_program;
        m_program = nullptr;
        doneCurrent();
    }
}

void CVideoGlCanvas::FreeTextures()
{
    for (auto& t : m_tex) {
        // The three names of a channel are generated together, so a nonzero first name means all
        // three exist. Resetting the channel afterwards zeroes its width, so HasTexture reports
        // false.
        if (t.id[0])
            glDeleteTextures(3, t.id);
        t = Planes{};
    }
}

void CVideoGlCanvas::initializeGL()
{
    initializeOpenGLFunctions();
    // A new context (after a reparent) has none of the old textures.
    for (auto& t : m_tex)
        t = Planes{};
    // Any program from a previous context is replaced by a fresh one. The texture names above are
    // forgotten rather than deleted, because they belonged to the context that is gone.
    delete m_program;
    m_program = new QOpenGLShaderProgram;
    m_ready = m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex) &&
              m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment) && m_program->link();
    if (!m_ready)
        TRACE("YUV shader failed: %s\n", m_program->log().toUtf8().constData());
}

void CVideoGlCanvas::Upload(int channel, const unsigned char* yuv, int width, int height)
{
    // Bad channel numbers and empty pictures are ignored, and so is everything while the shader is
    // unusable.
    if (!m_ready || channel < 0 || channel >= 16 || width <= 0 || height <= 0)
        return;
    Planes& t = m_tex[static_cast<size_t>(channel)];
    // A first upload (width still 0) or a size change counts as fresh. Fresh uploads allocate
    // storage with glTexImage2D; the others overwrite the existing storage in place with
    // glTexSubImage2D, which needs the same size.
    const bool fresh = t.width != width || t.height != height;
    if (!t.id[0])
        glGenTextures(3, t.id);
    const int cw = width / 2, chh = height / 2;
    // The three planes follow each other tightly. For 352 x 288, Y is 101376 bytes, U starts at
    // 101376 and is 176 x 144 = 25344 bytes, and V starts at 126720.
    const unsigned char* planes[3] = {yuv, yuv + width * height, yuv + width * height + cw * chh};
    const int pw[3] = {width, cw, cw};
    const int ph[3] = {height, chh, chh};
    // Rows are tightly packed. A chroma row can be an odd number of bytes (45 for a 90-pixel
    // picture), which the default 4-byte row alignment would misread.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
        glBindTexture(GL_TEXTURE_2D, t.id[i]);
        if (fresh) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // GL_LUMINANCE places each byte in the red channel, which is what the shader samples.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, pw[i], ph[i], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
        } else {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw[i], ph[i], GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
        }
    }
    t.width = width;
    t.height = height;
}

void CVideoGlCanvas::DrawPicture(int channel, const QRect& rect, const QRectF& part)
{
    if (!m_ready || channel < 0 || channel >= 16 || !HasTexture(channel) || width() <= 0 || height() <= 0)
        return;
    const Planes& t = m_tex[static_cast<size_t>(channel)];
    // Pixels become normalised device coordinates, with y flipped because widget rows grow
    // downward. In an 800 x 600 widget, a rectangle at left 200 and width 400 spans x -0.5 to 0.5,
    // and top 0 maps to y 1.
    const float x0 = 2.0f * rect.left() / width() - 1.0f;
    const float x1 = 2.0f * (rect.left() + rect.width()) / width() - 1.0f;
    const float y0 = 1.0f - 2.0f * rect.top() / height();
    const float y1 = 1.0f - 2.0f * (rect.top() + rect.height()) / height();
    const GLfloat pos[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const auto u0 = static_cast<GLfloat>(part.left()), u1 = static_cast<GLfloat>(part.left() + part.width());
    const auto v0 = static_cast<GLfloat>(part.top()), v1 = static_cast<GLfloat>(part.top() + part.height());
    // The vertex order is top-left, top-right, bottom-left, bottom-right, which is the order the
    // four-vertex triangle strip needs. The texture's first row is the top of the picture, so v0
    // pairs with the top edge.
    const GLfloat tex[] = {u0, v0, u1, v0, u0, v1, u1, v1};
    m_program->bind();
    // Texture units 0, 1 and 2 hold Y, U and V, which matches the sampler values set just below.
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, t.id[i]);
    }
    m_program->setUniformValue("u_y", 0);
    m_program->setUniformValue("u_u", 1);
    m_program->setUniformValue("u_v", 2);
    const int aPos = m_program->attributeLocation("a_pos");
    const int aTex = m_program->attributeLocation("a_tex");
    m_program->enableAttributeArray(aPos);
    m_program->enableAttributeArray(aTex);
    m_program->setAttributeArray(aPos, pos, 2);
    m_program->setAttributeArray(aTex, tex, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_program->disableAttributeArray(aPos);
    m_program->disableAttributeArray(aTex);
    // Texture unit 0 is made active again so other GL code finds the usual state.
    glActiveTexture(GL_TEXTURE0);
    m_program->release();
}

void CVideoGlCanvas::paintGL()
{
    const QColor bg(0x96, 0x96, 0x96);
    glClearColor(bg.redF(), bg.greenF(), bg.blueF(), 1.0f);
    // Without a usable shader, the widget shows only the cleared background.
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_ready)
        m_wnd->PaintGl(this);
}
