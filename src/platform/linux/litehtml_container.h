// What litehtml asks of its host, for the browser view: fonts and text through pango, drawing
// through cairo, and pictures from the image folder beside the page only.
#pragma once

#include <gtk/gtk.h>
#include <litehtml/litehtml.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Whether a page may name a picture: only a plain file name in the image folder beside it
// ("image/b0.gif"). Letters, digits, "-", "_" and "." (not first), so that neither "..", an
// escaped slash, a query nor another scheme can lead out of that folder.
bool IsImageFolderName(const std::string& source);

class PageContainer final : public litehtml::document_container {
  public:
    // folder: the page's folder on disk (UTF-8 path, no trailing slash). textScale: the size of
    // its text against 96 dpi.
    PageContainer(std::string folder, double textScale);
    ~PageContainer();
    PageContainer(const PageContainer&) = delete;
    PageContainer& operator=(const PageContainer&) = delete;

    void SetViewport(int width, int height);
    // The file:// addresses of the pictures read whole since this container was made.
    const std::vector<std::string>& LoadedPictures() const { return loaded_; }

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                    bool redrawOnReady) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& size) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& drawPos, bool root) override;
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t*) override {}
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                    litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius,
                  bool validX, bool validY) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(
        const litehtml::tchar_t*, const litehtml::string_map&,
        const std::shared_ptr<litehtml::document>&) override {
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& onWord,
                    const std::function<void(const litehtml::tchar_t*)>& onSpace) override;

  private:
    struct Font;
    PangoLayout* LayoutFor(const char* text, const Font& font);
    void ApplyClip(cairo_t* cr) const;
    GdkPixbuf* Picture(const std::string& source) const;

    std::string folder_;
    PangoContext* pango_ = nullptr;
    std::map<std::string, GdkPixbuf*> pictures_;  // by the name the page used; null: refused
    std::vector<std::string> loaded_;
    std::vector<litehtml::position> clips_;
    int width_ = 0;
    int height_ = 0;
    double textScale_ = 1;
};
