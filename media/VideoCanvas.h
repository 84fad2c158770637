// The two widgets that present the video window's tiles: a raster widget
// that shows the GDI path's screen picture, and an OpenGL widget that draws
// the channels' YUV planes with a shader. Both only paint on the UI thread;
// the window decides what goes where.
#pragma once

#include <array>

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QWidget>

class CVideoWnd;

class CVideoCanvas : public QWidget {
public:
    CVideoCanvas(CVideoWnd* wnd, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CVideoWnd* m_wnd;
};

class CVideoGlCanvas : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    CVideoGlCanvas(CVideoWnd* wnd, QWidget* parent);
    ~CVideoGlCanvas() override;

    // Uploads the planes of a picture (w x h, tight YUV 4:2:0) as channel c's
    // textures. Called from CVideoWnd::PaintGl with the tile lock held.
    void Upload(int channel, const unsigned char* yuv, int width, int height);
    // Draws channel c's textures into a rectangle of the widget; `part` is
    // the part of the picture drawn, in fractions (the digital zoom).
    void DrawPicture(int channel, const QRect& rect, const QRectF& part = QRectF(0, 0, 1, 1));
    bool HasTexture(int channel) const { return m_tex[channel].width > 0; }
    bool Ready() const { return m_ready; }

    // The shader's source, also compiled by the probe.
    static const char* VertexSource();
    static const char* FragmentSource();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    struct Planes {
        unsigned int id[3] = {0, 0, 0};
        int width = 0, height = 0;
    };
    void FreeTextures();

    CVideoWnd* m_wnd;
    QOpenGLShaderProgram* m_program = nullptr;
    std::array<Planes, 16> m_tex{};
    bool m_ready = false;
};
