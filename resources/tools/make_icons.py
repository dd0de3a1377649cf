#!/usr/bin/env python3
"""Draws the program's icon set as SVG files under resources/.

Every glyph is drawn on a 24 x 24 grid with one stroke width and round caps,
in the light grey of the dark theme, with the green accent (and red, orange,
yellow or blue where the icon's meaning calls for it), then scaled into the
size that each file declares. PNG files are rendered from the same drawings
by render_pngs (a small Qt program, see README of this folder).

Run from the repository root: python3 resources/tools/make_icons.py
"""
import os
import sys

GREY = "#C9CDD2"
WHITE = "#F2F2F2"
DIM = "#56585B"
GREEN = "#43BD43"
BLUE = "#0576B9"
RED = "#EB5757"
ORANGE = "#F2994A"
YELLOW = "#F2C94C"
SW = 1.75

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def s(d, c, w=SW, fill="none", extra=""):
    return (f'<path d="{d}" fill="{fill}" stroke="{c}" stroke-width="{w}" '
            f'stroke-linecap="round" stroke-linejoin="round"{extra}/>')


def f(d, c):
    return f'<path d="{d}" fill="{c}"/>'


def circle(cx, cy, r, c, fill="none", w=SW):
    return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" stroke="{c}" '
            f'stroke-width="{w}"/>' if c else
            f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"/>')


def rect(x, y, w, h, rx, c, fill="none", sw=SW, dash=None):
    d = f' stroke-dasharray="{dash}"' if dash else ""
    st = f'stroke="{c}" stroke-width="{sw}"' if c else 'stroke="none"'
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{fill}" {st}{d}/>'


def rot(angle, body):
    return f'<g transform="rotate({angle} 12 12)">{body}</g>'


def small(body, k=0.6):
    """The glyph shrunk around the centre, for badges."""
    t = 12 * (1 - k)
    return f'<g transform="translate({t} {t}) scale({k})">{body}</g>'


# Glyphs: functions of the main colour.
G = {}
G["save"] = lambda c: (s("M5 4h11l3 3v12a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1z", c)
                       + s("M8 4v5h7V4", c) + rect(8, 13, 8, 5, 1, c))
G["power"] = lambda c: s("M7.8 6.5a7 7 0 1 0 8.4 0", c) + s("M12 3v8", c)
G["box"] = lambda c: s("M4 8l8-4 8 4v9l-8 4-8-4z", c) + s("M4 8l8 4 8-4M12 12v9", c)
G["trash"] = lambda c: (s("M4 7h16M9 7V4.5h6V7", c)
                        + s("M6 7l1 13h10l1-13", c) + s("M10 11v5M14 11v5", c))
G["pencil"] = lambda c: s("M15 5l4 4L9 19H5v-4z", c) + s("M13 7l4 4", c)
G["export"] = lambda c: (s("M12 15V4M8 8l4-4 4 4", c)
                         + s("M5 13v6a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-6", c))
G["import"] = lambda c: (s("M12 4v11M8 11l4 4 4-4", c)
                         + s("M5 13v6a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1v-6", c))
G["cloud"] = lambda c: s("M7 18a4 4 0 0 1-.5-8 6 6 0 0 1 11.5 1.5A3.3 3.3 0 0 1 17.5 18z", c)
G["drive"] = lambda c: (rect(3, 13, 18, 6, 1.5, c) + s("M5 13l2.5-8h9l2.5 8", c)
                        + circle(16.5, 16, 0.9, None, c) + circle(13.5, 16, 0.9, None, c))
G["folder"] = lambda c: s("M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z", c)
G["folderdash"] = lambda c: s("M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z", c, w=1.2, extra=' stroke-dasharray="2 1.6"')
G["refresh"] = lambda c: s("M19 12a7 7 0 1 1-2.1-5M19 4v4h-4", c)
G["triangle_fill"] = lambda c: f("M12 3.5l9.5 16.5h-19z", c) + s("M12 10v4.5", "#101317", w=2) + circle(12, 17.3, 1.1, None, "#101317")
G["alert"] = lambda c: s("M12 4l9 16H3z", c) + s("M12 10v4", c) + circle(12, 17, 0.9, None, c)
G["eye"] = lambda c: s("M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z", c) + circle(12, 12, 3, c)
G["eye_crossed"] = lambda c: G["eye"](c) + s("M4 4l16 16", c)
G["dot"] = lambda c: circle(12, 12, 7, None, c)
G["ring"] = lambda c: circle(12, 12, 8, c)
G["letter_T"] = lambda c: circle(12, 12, 9, c) + s("M8.5 8h7M12 8v8.5", c)
G["letter_U"] = lambda c: circle(12, 12, 9, c) + s("M8.5 7.5v5a3.5 3.5 0 0 0 7 0v-5", c)
G["letter_V"] = lambda c: circle(12, 12, 9, c) + s("M8.5 7.5l3.5 9 3.5-9", c)
G["train"] = lambda c: circle(12, 12, 9, c) + s("M8 12.5l2.5 2.5L16 9", c)
G["test"] = lambda c: circle(12, 12, 9, c) + s("M10 7.5v4.5L7.5 16.5h9L14 12V7.5M9 7.5h6", c)
G["unassigned"] = lambda c: circle(12, 12, 9, c, w=1.4) + s("M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.6", c) + circle(12, 16.5, 0.9, None, c)
G["images"] = lambda c: rect(3, 5, 14, 11, 1.5, c) + s("M7 19h13V8", c) + s("M3 13l4-3.5 4 3.5 2-2 4 3", c)
G["train_test"] = lambda c: circle(8.5, 12, 5.5, c) + circle(15.5, 12, 5.5, c)
G["annotate"] = lambda c: rect(3, 6, 13, 13, 1.5, c, dash="2.2 2") + s("M14 14l6.5-6.5-2.5-2.5L11.5 11.5 11 14z", c)
G["check_box"] = lambda c: rect(3.5, 3.5, 17, 17, 3, c, sw=1.5)
G["check_sel"] = lambda c: rect(3, 3, 18, 18, 3, None, fill=c) + s("M7.5 12.5l3 3 6-6.5", "#101317", w=2.2)
G["check_half"] = lambda c: rect(3, 3, 18, 18, 3, None, fill=c) + s("M8 12h8", "#101317", w=2.2)
G["check_box_trim"] = lambda c: rect(0.75, 0.75, 22.5, 22.5, 3.5, c, sw=1.5)
G["check_sel_trim"] = lambda c: rect(0, 0, 24, 24, 4, None, fill=c) + s("M6 12.5l4 4 8-8.5", "#101317", w=2.6)
G["check_half_trim"] = lambda c: rect(0, 0, 24, 24, 4, None, fill=c) + s("M7 12h10", "#101317", w=2.6)
G["chevron_down"] = lambda c: s("M6 9.5l6 6 6-6", c)
G["chevron_up"] = lambda c: s("M6 14.5l6-6 6 6", c)
G["select_all"] = lambda c: rect(3.5, 3.5, 17, 17, 3, c, sw=1.5) + s("M7.5 12.5l3 3 6-6.5", c)
G["deselect_all"] = lambda c: rect(3.5, 3.5, 17, 17, 3, c, sw=1.5) + s("M8 8l8 8M16 8l-8 8", c)
G["load_default"] = lambda c: s("M5 12a7 7 0 1 0 2.1-5M5 4v4h4", c) + circle(12, 12, 1.2, None, c)
G["custom_node"] = lambda c: rect(4, 4, 16, 16, 3, c) + s("M9.5 9l-2.5 3 2.5 3M14.5 9l2.5 3-2.5 3", c)
G["chevron_left"] = lambda c: s("M14.5 6l-6 6 6 6", c)
G["chevron_right"] = lambda c: s("M9.5 6l6 6-6 6", c)
G["arrow_left"] = lambda c: s("M19 12H5M11 6l-6 6 6 6", c)
G["arrow_right"] = lambda c: s("M5 12h14M13 6l6 6-6 6", c)
G["merge"] = lambda c: s("M6 4v4a4 4 0 0 0 4 4h4a4 4 0 0 1 4 4v4M18 4v4a4 4 0 0 1-4 4", c) + circle(6, 4, 0.01, c)
G["crosshair"] = lambda c: circle(12, 12, 7, c) + s("M12 2v5M12 17v5M2 12h5M17 12h5", c)
G["gallery"] = lambda c: rect(3, 4, 18, 16, 2, c) + circle(8.5, 9.5, 1.8, c) + s("M3.5 17l5-5 4 4 3-3 5 5", c)
G["extractions"] = lambda c: s("M6 2v16h16M2 6h16v16", c)
G["trending"] = lambda c: s("M3 17l6-6 4 4 8-8M15 7h6v6", c)
G["import_folder"] = lambda c: G["folder"](c) + s("M12 10.5v6.5M9 14l3 3 3-3", c)
G["export_arrow"] = lambda c: s("M4 12h13M12 6l6 6-6 6M20 5v14", c)
G["empty_gallery"] = lambda c: rect(3, 4, 18, 16, 2, c, dash="3 2") + s("M8 12h8M12 8v8", c)
G["pointer"] = lambda c: s("M5 3l14 8-6 1.5L10 19z", c)
G["tag"] = lambda c: s("M3 12V4h8l10 10-8 8z", c) + circle(7.5, 8, 1.3, c)
G["shape_rect"] = lambda c: rect(4, 6, 16, 12, 1, c)
G["shape_polygon"] = lambda c: s("M12 3l9 6.5-3.5 10.5h-11L3 9.5z", c)
G["shape_line"] = lambda c: s("M4 20L20 4", c) + circle(4, 20, 1.5, None, c) + circle(20, 4, 1.5, None, c)
G["shape_polyline"] = lambda c: s("M3 18l5-9 6 6 7-10", c)
G["shape_point"] = lambda c: circle(12, 12, 3, None, c) + circle(12, 12, 7, c, w=1.2)
G["shape_ellipse"] = lambda c: '<ellipse cx="12" cy="12" rx="9" ry="6" fill="none" stroke="%s" stroke-width="%s"/>' % (c, SW)
G["shape_circle"] = lambda c: circle(12, 12, 8, c) + circle(12, 12, 1.2, None, c)
G["shape_whole"] = lambda c: s("M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5", c) + rect(7, 7, 10, 10, 1, c, dash="2 1.8")
G["plus"] = lambda c: s("M12 5v14M5 12h14", c)
G["more"] = lambda c: circle(12, 5.5, 1.5, None, c) + circle(12, 12, 1.5, None, c) + circle(12, 18.5, 1.5, None, c)
G["more_h"] = lambda c: circle(5.5, 12, 1.5, None, c) + circle(12, 12, 1.5, None, c) + circle(18.5, 12, 1.5, None, c)
G["circle_plus"] = lambda c: circle(12, 12, 9, c) + s("M12 8v8M8 12h8", c)
G["grid"] = lambda c: rect(4, 4, 7, 7, 1, c) + rect(13, 4, 7, 7, 1, c) + rect(4, 13, 7, 7, 1, c) + rect(13, 13, 7, 7, 1, c)
G["table"] = lambda c: rect(3, 4, 18, 16, 2, c) + s("M3 9h18M3 14.5h18M9 9v11", c)
G["magnifier"] = lambda c: circle(10.5, 10.5, 6.5, c) + s("M15.5 15.5L21 21", c)
G["close"] = lambda c: s("M5 5l14 14M19 5L5 19", c, w=2.2)
G["logo"] = lambda c: (circle(12, 12, 9.5, c, w=1.4) + s("M12 4.5l6.5 3.75v7.5L12 19.5l-6.5-3.75v-7.5z", GREEN, w=1.4)
                       + circle(12, 12, 2.6, None, GREEN))
G["tick"] = lambda c: s("M5 12.5l4.5 4.5L19 7.5", c, w=2.2)
G["detection"] = lambda c: s("M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5", c) + rect(8, 8, 8, 8, 1, GREEN)
G["feather"] = lambda c: s("M20 4C11 4 6 9 6 18M20 4c0 9-5 14-14 14M4 20l2-2M10 14h5", c)
G["compass"] = lambda c: circle(12, 12, 9, c) + s("M15.5 8.5l-2 5-5 2 2-5z", c)
G["lifebuoy"] = lambda c: circle(12, 12, 9, c) + circle(12, 12, 4, c) + s("M5.6 5.6l3.6 3.6M14.8 14.8l3.6 3.6M18.4 5.6l-3.6 3.6M9.2 14.8l-3.6 3.6", c)
G["info"] = lambda c: circle(12, 12, 9, c) + s("M12 11v5.5", c) + circle(12, 7.8, 1, None, c)
G["roi_yes"] = lambda c: rect(3, 3, 18, 18, 2, c) + rect(7, 7, 10, 10, 1, GREEN, dash="2 1.6")
G["roi_no"] = lambda c: rect(3, 3, 18, 18, 2, c) + s("M7 12h10", c)
G["wifi"] = lambda c: s("M2.5 9a14 14 0 0 1 19 0M5.5 12.5a9.5 9.5 0 0 1 13 0M8.5 16a5 5 0 0 1 7 0", c) + circle(12, 19, 1.1, None, c)
G["monitor"] = lambda c: rect(3, 4, 18, 12, 1.5, c) + s("M8 20h8M12 16v4", c)
G["shield_tick"] = lambda c: s("M12 3l7.5 3v5.5c0 4.5-3.2 8-7.5 9.5-4.3-1.5-7.5-5-7.5-9.5V6z", c) + s("M8.5 12l2.5 2.5 4.5-5", c)
G["shield_x"] = lambda c: s("M12 3l7.5 3v5.5c0 4.5-3.2 8-7.5 9.5-4.3-1.5-7.5-5-7.5-9.5V6z", c) + s("M9.5 9.5l5 5M14.5 9.5l-5 5", c)
G["network"] = lambda c: (circle(12, 5, 2.2, c) + circle(5, 18, 2.2, c) + circle(19, 18, 2.2, c)
                          + s("M11 7l-5 9M13 7l5 9M7.2 18h9.6", c))
G["deploy"] = lambda c: s("M12 3c4 2 6 6 6 10l-2.5 3h-7L6 13c0-4 2-8 6-10z", c) + circle(12, 10, 2, c) + s("M9.5 19.5L12 22l2.5-2.5", GREEN)
G["dataset"] = lambda c: rect(3, 4, 14, 11, 1.5, c) + rect(7, 8, 14, 11, 1.5, c, fill="#101317") + rect(10, 11, 6, 5, 0.5, GREEN)
G["image_file"] = lambda c: s("M6 3h8l5 5v13H6z", c) + s("M14 3v5h5", c) + s("M8.5 18l3-3.5 2 2 1.5-1.5 1.5 3", c)
G["image_folder"] = lambda c: G["folder"](c) + s("M7 17l3-3.5 2.5 2.5 2-2 2.5 3", c)
G["audit"] = lambda c: rect(5, 4, 14, 17, 2, c) + s("M9 4V3h6v1M8.5 11l2 2 4-4M8.5 17h7", c)
G["goal_view"] = lambda c: rect(3, 4, 18, 16, 2, c) + G["eye"](c).replace('stroke-width="1.75"', 'stroke-width="1.4" transform="translate(4.8 4.8) scale(0.6)"')
G["goal_class"] = lambda c: rect(3, 4, 18, 16, 2, c) + s("M7 9h4M7 13h6M7 17h3", c) + circle(16, 12.5, 2.5, GREEN)
G["goal_detect"] = lambda c: rect(3, 4, 18, 16, 2, c) + rect(7, 8, 7, 6, 1, GREEN) + s("M15 14l3 3", c)
G["class_whole"] = lambda c: rect(3, 3, 18, 18, 2, GREEN) + s("M6 17l4-5 3 3 2-2 3 4", c)
G["class_crop"] = lambda c: s("M6 2v16h16M2 6h16v16", c) + s("M9 14l2.5-3 2 2 1.5-1.5", GREEN)
G["check_circle"] = lambda c: circle(12, 12, 9, c) + s("M8 12.5l3 3 5-6", c)
G["search_big"] = lambda c: circle(10.5, 10.5, 6.5, c, w=1.2) + s("M15.5 15.5L21 21", c, w=1.6)
G["badge_coco"] = lambda c: (rect(1, 1, 22, 22, 5, None, fill="#1A1D21") + circle(8, 9, 3, GREEN) + circle(16, 9, 3, c)
                             + circle(8, 16, 3, c) + circle(16, 16, 3, GREEN))
G["badge_labelme"] = lambda c: rect(1, 1, 22, 22, 5, None, fill="#1A1D21") + small(G["tag"](GREEN), 0.7)
G["badge_yolo"] = lambda c: rect(1, 1, 22, 22, 5, None, fill="#1A1D21") + small(G["detection"](c), 0.7)
G["badge_http"] = lambda c: (rect(1, 4, 22, 16, 3, None, fill="#1A1D21") + circle(12, 12, 5.5, GREEN, w=1.2)
                             + s("M6.5 12h11M12 6.5c-2.2 3-2.2 8 0 11M12 6.5c2.2 3 2.2 8 0 11", GREEN, w=1.0))
G["eye_closed"] = lambda c: s("M3 10c2.5 3.5 5.5 5 9 5s6.5-1.5 9-5M6 13.5L4.5 16M12 15v3M18 13.5l1.5 2.5", c)
G["copy"] = lambda c: rect(8, 8, 12, 12, 2, c) + s("M16 8V5a1 1 0 0 0-1-1H5a1 1 0 0 0-1 1v10a1 1 0 0 0 1 1h3", c)
G["session"] = lambda c: rect(4, 3, 16, 18, 2, c) + s("M8 8h8M8 12h8M8 16h5", c)
G["cpu"] = lambda c: rect(6, 6, 12, 12, 1.5, c) + rect(9.5, 9.5, 5, 5, 0.5, GREEN) + s("M9.5 2.5v3.5M14.5 2.5v3.5M9.5 18v3.5M14.5 18v3.5M2.5 9.5H6M2.5 14.5H6M18 9.5h3.5M18 14.5h3.5", c)
G["new_tag"] = lambda c: rect(0.5, 0.5, 23, 11, 5.5, None, fill=c)
G["edit_polygon"] = lambda c: s("M4 18l3-11 9-3 4 8-6 8z", c) + circle(4, 18, 1.6, None, c) + circle(7, 7, 1.6, None, c) + circle(16, 4, 1.6, None, c) + circle(20, 12, 1.6, None, c) + circle(14, 20, 1.6, None, c)
G["delete_node"] = lambda c: s("M4 18l3-11 9-3", c) + circle(4, 18, 1.6, None, c) + circle(7, 7, 1.6, None, c) + circle(16, 4, 1.6, None, c) + s("M14 14l6 6M20 14l-6 6", c)
G["remove_whole"] = lambda c: s("M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5", c) + s("M9 9l6 6M15 9l-6 6", c)
G["delete_image"] = lambda c: rect(3, 4, 14, 12, 1.5, c) + s("M3.5 14l4-3.5 3 2.5", c) + s("M15 15l6 6M21 15l-6 6", c)
G["split"] = lambda c: s("M12 3v18", c, extra=' stroke-dasharray="2 2"') + rect(3, 6, 6, 12, 1, c) + rect(15, 6, 6, 12, 1, c)
G["clear_split"] = lambda c: s("M12 3v18", c, extra=' stroke-dasharray="2 2"') + s("M4 8l6 8M10 8l-6 8M14 8l6 8M20 8l-6 8", c)
G["burger"] = lambda c: s("M5 7h14M5 12h14M5 17h14", c)
G["crop"] = lambda c: s("M6 2v16h16M2 6h16v16", c)
G["database"] = lambda c: ('<ellipse cx="12" cy="6" rx="7" ry="3" fill="none" stroke="%s" stroke-width="%s"/>' % (c, SW)
                           + s("M5 6v12c0 1.7 3.1 3 7 3s7-1.3 7-3V6M5 12c0 1.7 3.1 3 7 3s7-1.3 7-3", c))
G["detective"] = lambda c: circle(8, 16, 3, c) + circle(16, 16, 3, c) + s("M11 16h2M4 11h16M6.5 11l1.5-6h8l1.5 6", c)
G["dropdown"] = lambda c: f("M6 9.5h12l-6 6.5z", c)
G["ellipse_fill"] = lambda c: circle(12, 12, 8, c, fill="#1A1D21")
G["files"] = lambda c: s("M8 3h7l4 4v11H8z", c) + s("M15 3v4h4M5 7v14h10", c)
G["folders"] = lambda c: s("M6 6.5A1.5 1.5 0 0 1 7.5 5H11l1.5 2h7A1.5 1.5 0 0 1 21 8.5v7a1.5 1.5 0 0 1-1.5 1.5h-12A1.5 1.5 0 0 1 6 15.5z", c) + s("M3 9v9.5A1.5 1.5 0 0 0 4.5 20H17", c)
G["garden"] = lambda c: s("M12 21V11M12 11C12 7 9 4 5 4c0 4 3 7 7 7zM12 14c0-3 2.5-5.5 6-5.5 0 3-2.5 5.5-6 5.5z", c)
G["greyscale"] = lambda c: circle(12, 12, 8.5, c) + f("M12 3.5a8.5 8.5 0 0 1 0 17z", c)
G["play"] = lambda c: s("M7 4.5l12 7.5-12 7.5z", c)
G["predictive"] = lambda c: s("M3 20h18M6 16l4-5 3 3 6-8", c) + circle(19, 6, 1.5, None, GREEN)
G["resize"] = lambda c: s("M6 18L18 6M11 6h7v7M6 11v7h7", c)
G["pipeline"] = lambda c: rect(2.5, 4, 6, 5, 1, c) + rect(15.5, 4, 6, 5, 1, c) + rect(9, 15, 6, 5, 1, GREEN) + s("M8.5 6.5h7M5.5 9v3.5h6.5V15M18.5 9v3.5H12", c)
G["duplicate"] = lambda c: G["copy"](c) + s("M14 11v6M11 14h6", c)
G["crop_rotate"] = lambda c: s("M7 3v12h12M3 7h12v12", c) + s("M16 2.5a6 6 0 0 1 5 5M19.5 5.5L21 7.5l2-1.3", c, w=1.3)
G["sync"] = lambda c: s("M4 10a8 8 0 0 1 14.5-3.5M20 14a8 8 0 0 1-14.5 3.5M18.5 3v3.5H15M5.5 21v-3.5H9", c)
G["hexagon_logo"] = G["logo"]
# A picture with a jagged crack: a learned defect without a picture of its own.
G["defect_picture"] = lambda c: (rect(3, 5, 18, 14, 2, c)
                                 + s("M8 5l2 4-2 3 3 3-1 4", c, w=1.3)
                                 + circle(16.5, 9.5, 1.5, c))
G["hourglass"] = lambda c: (s("M6 3h12M6 21h12", c)
                            + s("M7.5 3c0 5 9 5 9 9s-9 4-9 9M16.5 3c0 5-9 5-9 9s9 4 9 9", c)
                            + f("M9.5 19.5h5l-2.5-2.5z", GREEN))

# Gallery: tile menu, tile frame and the status pills of the image table.
FOLDER = "M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z"
G["folder_open"] = lambda c: s("M3 18.5V6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h7A1.5 1.5 0 0 1 19.5 9v1.5", c) + s("M3 18.5l2.6-7a1.5 1.5 0 0 1 1.4-1h13.4a1 1 0 0 1 .95 1.3L19 19a1.5 1.5 0 0 1-1.4 1H4.5A1.5 1.5 0 0 1 3 18.5z", c)
G["export_tag"] = lambda c: G["export"](c) + circle(17.5, 5.5, 1.6, c, w=1.3)
G["export_image"] = lambda c: s("M12 13V3.5M8.5 7L12 3.5 15.5 7", c) + rect(4, 12, 16, 9, 1.5, c) + s("M6.5 19l3.5-3.5 2.5 2.5 2-2 3 3", c, w=1.3)
G["stats"] = lambda c: s("M4 20h16", c) + rect(5.5, 12, 3, 6, 0.8, c) + rect(10.5, 7, 3, 11, 0.8, c) + rect(15.5, 4, 3, 14, 0.8, c)
G["pie"] = lambda c: circle(12, 12, 8.5, c) + s("M12 12V3.5M12 12l6.5 5.5", c)
G["folder_frame"] = lambda c: f(FOLDER, "#2B2E33") + s(FOLDER, c, w=1.2)
G["folder_mask"] = lambda c: rect(4.7, 9.2, 14.6, 9.1, 0.6, None, fill="#FFFFFF")

# Pipeline palette and editor: nodes, menu and the missing-end-node picture.
G["source_imageset"] = lambda c: rect(3, 5, 13, 11, 1.5, c) + s("M3.5 13.5l3.5-3 3 2.5 2-1.5 3.5 2.5", c) + s("M17 17h4.5M19.5 15l2 2-2 2", GREEN)
G["output_imageset"] = lambda c: rect(8, 5, 13, 11, 1.5, c) + s("M8.5 13.5l3.5-3 3 2.5 2-1.5 3.5 2.5", c) + s("M2.5 17H7M5 15l2 2-2 2", GREEN)
G["semseg"] = lambda c: rect(3, 4, 18, 16, 2, c) + f("M6 17.5c.5-3.5 3-5.5 6-4.5s4.5-3 6.5-2.5v7z", GREEN)
G["anomaly"] = lambda c: rect(3, 5, 18, 14, 2, c) + s("M8 5l2 4-2 3 3 3-1 4", RED, w=1.3) + circle(16.5, 9.5, 1.5, c)
G["state_condition"] = lambda c: s("M12 3l9 9-9 9-9-9z", c) + s("M8.8 12.2l2.2 2.2 4.2-4.6", GREEN)
G["fork"] = lambda c: s("M12 20v-6.5M12 13.5L6.5 7M12 13.5L17.5 7", c) + circle(6, 5.5, 2, c) + circle(18, 5.5, 2, c) + circle(12, 20, 1.6, None, GREEN)
G["end_branch"] = lambda c: s("M3 12h10", c) + s("M10 9l3 3-3 3", c) + s("M17 5v14", GREEN, w=2.6)
G["serial"] = lambda c: s("M10 4.5L8 19.5M16 4.5l-2 15M4.5 9h15M4 15h15", c)
G["funnel"] = lambda c: s("M4 5h16l-6 7.5V19l-4 2v-8.5z", c)
G["size_filter"] = lambda c: rect(3, 3, 18, 18, 2, c, dash="2.2 2") + s("M8 16l8-8M12 8h4v4M8 12v4h4", c)
G["position_filter"] = lambda c: s("M12 21s-6.5-5.5-6.5-10.5a6.5 6.5 0 0 1 13 0C18.5 15.5 12 21 12 21z", c) + circle(12, 10.5, 2.3, GREEN)
G["rotation_filter"] = lambda c: rot(15, rect(8, 9, 8, 8, 1, c)) + s("M4.5 9.5A8 8 0 0 1 18 6M18 2.5V6h-3.5", c)
G["prediction_crop"] = lambda c: s("M6 2v16h16M2 6h16v16", c) + rect(9, 9, 6, 6, 0.8, GREEN)
G["ocr"] = lambda c: s("M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5", c) + s("M8 8.5h8M12 8.5v7.5", c)
G["string_filter"] = lambda c: s("M4 5h16l-6 7.5V19l-4 2v-8.5z", c) + s("M15.5 15h5M15.5 18h3.5", GREEN, w=1.4)
G["resolution"] = lambda c: rect(3, 5, 18, 14, 2, c) + s("M7.5 15.5l4-4M7.5 12.5v3h3M16.5 8.5l-4 4M16.5 11.5v-3h-3", c, w=1.4)
G["flip"] = lambda c: s("M12 3v18", c, extra=' stroke-dasharray="2 2"') + s("M9 7L3.5 17H9z", c) + s("M15 7l5.5 10H15z", GREEN)
G["rotate"] = lambda c: rect(7, 11, 10, 9, 1, c) + s("M4.5 10A8 8 0 0 1 17 4.5M17 1.5V5h-3.5", GREEN)
G["shift"] = lambda c: s("M12 3.5v17M3.5 12h17M9.5 6L12 3.5 14.5 6M9.5 18l2.5 2.5 2.5-2.5M6 9.5L3.5 12 6 14.5M18 9.5l2.5 2.5-2.5 2.5", c)
G["invert"] = lambda c: s("M12 3s6.5 6.5 6.5 11a6.5 6.5 0 0 1-13 0C5.5 9.5 12 3 12 3z", c) + f("M12 3v17.5A6.5 6.5 0 0 1 5.5 14C5.5 9.5 12 3 12 3z", c)
G["median"] = lambda c: (rect(3.5, 3.5, 5, 5, 0.8, c, sw=1.3) + rect(9.5, 3.5, 5, 5, 0.8, c, sw=1.3) + rect(15.5, 3.5, 5, 5, 0.8, c, sw=1.3)
                         + rect(3.5, 9.5, 5, 5, 0.8, c, sw=1.3) + rect(9.5, 9.5, 5, 5, 0.8, None, fill=GREEN) + rect(15.5, 9.5, 5, 5, 0.8, c, sw=1.3)
                         + rect(3.5, 15.5, 5, 5, 0.8, c, sw=1.3) + rect(9.5, 15.5, 5, 5, 0.8, c, sw=1.3) + rect(15.5, 15.5, 5, 5, 0.8, c, sw=1.3))
# Two branches leave a fork; each ends in an end node (green bar).
G["end_branch_picture"] = lambda c: (rect(1.5, 9.5, 5, 5, 1, c, sw=1.2) + s("M6.5 12h2.5M9 12l3-5h3M9 12l3 5h3", c, w=1.2)
                                     + rect(15, 5, 5, 4, 1, c, sw=1.2) + rect(15, 15, 5, 4, 1, c, sw=1.2)
                                     + s("M20 7h1.5M20 17h1.5", c, w=1.2) + s("M22 4.5v5M22 14.5v5", GREEN, w=1.6))
# Annotation: code and text readouts.
G["barcode"] = lambda c: (s("M4 6v12M10 6v12M15 6v12M20 6v12", c, w=1.2) + s("M7 6v12M17.5 6v12", c, w=2.4)
                          + s("M12.5 6v12", c, w=0.9))
G["qr"] = lambda c: (rect(3.5, 3.5, 6, 6, 1, c, sw=1.5) + rect(14.5, 3.5, 6, 6, 1, c, sw=1.5) + rect(3.5, 14.5, 6, 6, 1, c, sw=1.5)
                     + rect(5.8, 5.8, 1.4, 1.4, 0.2, None, fill=c) + rect(16.8, 5.8, 1.4, 1.4, 0.2, None, fill=c)
                     + rect(5.8, 16.8, 1.4, 1.4, 0.2, None, fill=c) + rect(14, 14, 2.5, 2.5, 0.3, None, fill=c)
                     + rect(18, 14, 2.5, 2.5, 0.3, None, fill=c) + rect(16, 16.5, 2.5, 2.5, 0.3, None, fill=c)
                     + rect(14, 18.5, 2.5, 2.5, 0.3, None, fill=c) + rect(18, 18.5, 2.5, 2.5, 0.3, None, fill=c))
# GenAI import cards: a base picture, and sample defects, with the generation spark.
SPARK = "M19 1.5l1 2.6 2.6 1-2.6 1-1 2.6-1-2.6-2.6-1 2.6-1z"
G["genai_base"] = lambda c: rect(2.5, 6, 16, 14, 2, c) + s("M3 17l4.5-4 3.5 3 2.5-2 5 4", c) + f(SPARK, GREEN)
G["genai_defect"] = lambda c: rect(2.5, 6, 16, 14, 2, c) + s("M8 6l2 4-2 3 3 3-1 4", c, w=1.3) + f(SPARK, GREEN)
G["dash"] = lambda c: s("M6.5 12h11", c, w=3.2)


def status_pill(dot, text):
    """A 107 x 24 pill: a dot and the status word (drawn around the 24-grid
    centre that svg_text places in the middle of the band)."""
    return lambda c: (rect(-39.5, 2, 103, 20, 10, None, fill=dot).replace("/>", ' fill-opacity="0.14"/>')
                      + circle(-29, 12, 3.5, None, fill=dot)
                      + f'<text x="-21" y="16" font-family="Inter" font-size="11" fill="{c}">{text}</text>')
G["camera"] = lambda c: (s("M3 8.5A1.5 1.5 0 0 1 4.5 7H8l1.5-2.5h5L16 7h3.5A1.5 1.5 0 0 1 21 8.5v9a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z", c)
                         + circle(12, 13, 3.5, c))
G["calendar"] = lambda c: rect(3.5, 5, 17, 15, 2, c) + s("M3.5 10h17M8 3v4M16 3v4", c) + rect(7, 13, 3, 3, 0.5, None, fill=c)
G["gear"] = lambda c: (circle(12, 12, 3, c)
                       + s("M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1", c)
                       + circle(12, 12, 6.5, c))


def badge(glyph, c, bg_alpha=0.16, k=0.5):
    """An 88-style round sign: tinted disc, glyph in the middle."""
    return lambda _c: (circle(12, 12, 11.5, None, fill=c).replace("/>", f' fill-opacity="{bg_alpha}"/>')
                       + small(G[glyph](c), k))


# Resource files: path -> (glyph, colour, width, height). Sizes are the
# declared sizes in pixels (strings keep a unit or percentage as written).
I = "Icons/Assets/Icons/"
W = "OxelWidgets/Assets/Icons/"
M = "Main/Assets/Icons/"
FILES = {
    I + "Save.svg": ("save", GREY, 24, 24),
    I + "Power.svg": ("power", GREY, 24, 24),
    I + "Session/Empty.png": ("box", GREY, 1024, 1024),
    I + "Session/Trash.png": ("trash", GREY, 711, 711),
    I + "Session/Rename.png": ("pencil", GREY, 711, 711),
    I + "Session/export.svg": ("export", GREY, 24, 24),
    I + "Session/Cloud.svg": ("cloud", GREY, 49, 49),
    I + "Session/Cloud-Active.svg": ("cloud", GREEN, 49, 49),
    I + "Session/Hard-Drive.svg": ("drive", GREY, 49, 49),
    I + "Session/Hard-Drive-Active.svg": ("drive", GREEN, 49, 49),
    I + "Session/Folder.svg": ("folder", GREY, 41, 41),
    I + "Session/Refresh.svg": ("refresh", GREY, 21, 21),
    I + "Session/Triangle-Red.svg": ("triangle_fill", RED, 26, 23),
    I + "Session/Import-icon.svg": ("import", GREY, 20, 20),
    I + "Session/Session.svg": ("session", GREY, 66, 66),
    I + "Annotate/EyeCrossed.svg": ("eye_crossed", GREY, 24, 24),
    I + "Annotate/Eye.svg": ("eye", GREY, 24, 24),
    I + "circleGrey.svg": ("dot", "#828282", 24, 24),
    I + "circleRed.svg": ("dot", RED, 24, 24),
    I + "circleGreen.svg": ("dot", GREEN, 24, 24),
    I + "train.svg": ("train", GREEN, 24, 24),
    I + "test.svg": ("test", BLUE, 24, 24),
    I + "unassigned.svg": ("unassigned", GREY, 24, 24),
    I + "all-images.svg": ("images", GREY, 24, 24),
    I + "train-test.svg": ("train_test", GREY, 24, 24),
    I + "TGrey.svg": ("letter_T", "#828282", 24, 24),
    I + "UGrey.svg": ("letter_U", "#828282", 24, 24),
    I + "VGrey.svg": ("letter_V", "#828282", 24, 24),
    I + "Gallery/EditMenu/Annotate.svg": ("annotate", GREY, 24, 24),
    I + "Gallery/EditMenu/Trash.png": ("trash", GREY, 48, 48),
    I + "Gallery/EditMenu/Rename.svg": ("pencil", GREY, 24, 24),
    I + "Gallery/EditMenu/Merge.png": ("merge", GREY, 48, 48),
    I + "Gallery/EditMenu/Crosshair.svg": ("crosshair", GREY, 24, 24),
    I + "Gallery/EditMenu/ic_delete.svg": ("trash", GREY, 24, 24),
    I + "Gallery/EditMenu/ic_rename.svg": ("pencil", GREY, 24, 24),
    I + "Training/synching_sandtimer.svg": ("hourglass", WHITE, 88, 88),
    W + "Gallery/checkbox_unselected.svg": ("check_box", "#828282", 24, 24),
    W + "Gallery/checkbox_selected.svg": ("check_sel", GREEN, 24, 24),
    W + "Gallery/checkbox_halfselected.svg": ("check_half", GREEN, 24, 24),
    W + "Training/checkbox_selected_blue.svg": ("check_sel", BLUE, 24, 24),
    W + "Gallery/checkbox_unselected_trimmed.svg": ("check_box_trim", "#828282", 24, 24),
    W + "Gallery/checkbox_selected_trimmed.svg": ("check_sel_trim", GREEN, 24, 24),
    W + "Gallery/checkbox_halfselected_trimmed.svg": ("check_half_trim", GREEN, 24, 24),
    W + "Training/checkbox_selected_trimmed_blue.svg": ("check_sel_trim", BLUE, 24, 24),
    I + "Shared/ChevronDown.svg": ("chevron_down", GREY, 24, 24),
    I + "Shared/ChevronUp.svg": ("chevron_up", GREY, 24, 24),
    I + "Training/select_all.svg": ("select_all", GREY, 16, 16),
    I + "Training/deselect_all.svg": ("deselect_all", GREY, 16, 16),
    M + "Pipeline/load_default.svg": ("load_default", GREY, 22, 22),
    M + "Pipeline/ic_custom_node.svg": ("custom_node", GREY, 24, 24),
    I + "Shared/ChevronLeft.svg": ("chevron_left", GREY, 24, 24),
    I + "Shared/ChevronRight.svg": ("chevron_right", GREY, 24, 24),
    I + "Gallery/Gallery.svg": ("gallery", GREY, 62, 63),
    I + "Gallery/Extractions.svg": ("extractions", GREY, 24, 24),
    I + "trending_up_big.png": ("trending", GREY, 48, 48),
    I + "trending_up_big_hover.png": ("trending", GREEN, 48, 48),
    I + "Gallery/importFolder.svg": ("import_folder", GREY, 24, 24),
    I + "Gallery/export.svg": ("export_arrow", GREY, 24, 24),
    I + "Gallery/export90.svg": ("export_arrow", GREY, 24, 24, 90),
    I + "Gallery/export180.svg": ("export_arrow", GREY, 24, 24, 180),
    I + "Gallery/EmptyGallery.png": ("empty_gallery", GREY, 48, 48),
    I + "Shared/Pointer.svg": ("pointer", GREY, 24, 24),
    I + "FolderBorder.svg": ("folderdash", GREY, 512, 512),
    I + "Annotate/RoiGroupTag.svg": ("tag", GREY, 24, 24),
    I + "Annotate/Shapes/ShapeRect.svg": ("shape_rect", GREY, 24, 24),
    I + "Annotate/Shapes/ShapePolygon.svg": ("shape_polygon", GREY, 24, 24),
    I + "Annotate/Shapes/ShapeLine.svg": ("shape_line", GREY, 24, 24),
    I + "Annotate/Shapes/ShapePolyline.svg": ("shape_polyline", GREY, 24, 24),
    I + "Annotate/Shapes/ShapePoint.svg": ("shape_point", GREY, 24, 24),
    I + "Annotate/Shapes/ShapeEllipse.svg": ("shape_ellipse", GREY, 24, 24),
    I + "Annotate/Shapes/ShapeCircle2.svg": ("shape_circle", GREY, 24, 24),
    I + "Annotate/Shapes/ShapeWholeImage.svg": ("shape_whole", GREY, 24, 24),
    I + "Shared/Plus.svg": ("plus", GREY, 24, 24),
    I + "Shared/More.svg": ("more", GREY, 24, 24),
    I + "Annotate/CirclePlusGreen.svg": ("circle_plus", GREEN, 24, 24),
    I + "Shared/ArrowLeft.svg": ("arrow_left", GREY, 24, 24),
    I + "Shared/ArrowRight.svg": ("arrow_right", GREY, 24, 24),
    "Main/Assets/IconsGL/ROIGallery.png": ("grid", GREY, 48, 48),
    "Main/Assets/IconsGL/TableViewIcon.png": ("table", GREY, 48, 48),
    I + "Magnifer.svg": ("magnifier", "#828282", 20, 20),
    I + "close.svg": ("close", GREY, 15, 14),
    I + "Shared/AlertTriangle.svg": ("alert", YELLOW, 24, 24),
    I + "logo.png": ("logo", GREY, 1000, 1053),
    I + "Training/detection.svg": ("detection", GREY, 48, 49),
    I + "Shared/Tick.svg": ("tick", GREEN, 24, 24),
    I + "Training/feather.svg": ("feather", GREY, 48, 49),
    I + "Training/compass.svg": ("compass", GREY, 48, 48),
    I + "Training/lifeBuoy.svg": ("lifebuoy", GREY, 48, 48),
    I + "Training/info.svg": ("info", GREY, 24, 24),
    I + "Training/ic_stats.svg": ("stats", GREY, 24, 24),
    I + "Shared/Ellipse138.svg": ("dot", GREEN, 23, 25),
    I + "Training/prediction_with_roi.svg": ("roi_yes", GREY, 24, 24),
    I + "Training/prediction_without_roi.svg": ("roi_no", GREY, 24, 24),
    I + "Training/circle_green.svg": ("dot", GREEN, 100, 100),
    I + "Training/circle_green_sm.svg": ("dot", GREEN, 16, 16),
    I + "Training/circle_orange.svg": ("dot", ORANGE, 100, 100),
    I + "Training/circle_orange_sm.svg": ("dot", ORANGE, 16, 16),
    I + "Training/circle_blue.svg": ("dot", BLUE, 16, 16),
    I + "Training/wifi.svg": ("wifi", GREY, 24, 24),
    I + "Training/cloud.svg": ("cloud", GREY, 24, 25),
    I + "Training/monitor.svg": ("monitor", GREY, 24, 24),
    I + "Training/trashCircle.svg": (badge("trash", RED), RED, 88, 88),
    I + "Training/verified.svg": ("shield_tick", GREEN, 24, 24),
    I + "Training/notVerified.svg": ("shield_x", RED, 24, 24),
    I + "Training/network.svg": ("network", GREY, 40, 40),
    I + "importCircle.svg": (badge("import", GREEN), GREEN, 88, 88),
    I + "warningCircle.svg": (badge("alert", GREY), GREY, 88, 88),
    I + "warningCircleYellow.svg": (badge("alert", YELLOW), YELLOW, 88, 88),
    I + "warningCircleRed.svg": (badge("alert", RED), RED, 88, 88),
    I + "Deploy/deploy-icon.svg": ("deploy", GREY, 80, 81),
    I + "Gallery/importEmptyFolder.svg": ("folder", GREY, 48, 48),
    I + "Gallery/importAnnotatedDataset.svg": ("dataset", GREY, 48, 48),
    I + "Gallery/importImageFolder.svg": ("image_folder", GREY, 48, 48),
    I + "Gallery/importImageFile.svg": ("image_file", GREY, 48, 48),
    I + "Gallery/importOxelAudit.svg": ("audit", GREY, 48, 48),
    I + "Gallery/importEmptyFolderWhite.svg": ("folder", WHITE, 48, 48),
    I + "Gallery/importAnnotatedDatasetWhite.svg": ("dataset", WHITE, 48, 48),
    I + "Gallery/importImageFolderWhite.svg": ("image_folder", WHITE, 48, 48),
    I + "Gallery/importImageFileWhite.svg": ("image_file", WHITE, 48, 48),
    I + "Gallery/goalViewImage.svg": ("goal_view", GREY, 48, 48),
    I + "Gallery/goalImageClass.svg": ("goal_class", GREY, 48, 49),
    I + "Gallery/goalObjDetect.svg": ("goal_detect", GREY, 48, 49),
    I + "Gallery/ImageClassWholeImage.svg": ("class_whole", GREY, 48, 49),
    I + "Gallery/ImageClassCropImage.svg": ("class_crop", GREY, 49, 49),
    I + "Training/alert-triangle-yellow.svg": ("alert", YELLOW, 24, 24),
    I + "Training/alert-triangle-red.svg": ("alert", RED, 24, 24),
    M + "Main/sign_delete.svg": (badge("trash", RED), RED, 88, 88),
    M + "Main/sign_rename.svg": (badge("pencil", GREEN), GREEN, 88, 88),
    M + "Main/sign_warning.svg": (badge("alert", YELLOW), YELLOW, 88, 88),
    M + "Main/check_circle_green.svg": ("check_circle", GREEN, 24, 24),
    M + "Main/check_circle_yellow.svg": ("check_circle", YELLOW, 24, 24),
    M + "Main/check_circle_orange.svg": ("check_circle", ORANGE, 24, 24),
    M + "Main/check_circle_red.svg": ("check_circle", RED, 24, 24),
    I + "Search.svg": ("search_big", "#828282", 68, 68),
    I + "Dialogs/icon_coco.png": ("badge_coco", GREY, 100, 100),
    I + "Dialogs/icon_labelme.png": ("badge_labelme", GREY, 176, 176),
    I + "Dialogs/icon_yolo.png": ("badge_yolo", GREY, 322, 332),
    I + "Dialogs/icon_http.png": ("badge_http", GREY, 512, 336),
    I + "Login/eye_open.svg": ("eye", "#828282", 24, 25),
    I + "Login/eye_closed.svg": ("eye_closed", "#828282", 24, 25),
    I + "Login/content_copy.svg": ("copy", GREY, 24, 24),
    I + "Deploy/cpu.svg": ("cpu", GREY, 40, 41),
    I + "Deploy/more-horizontal.svg": ("more_h", GREY, 24, 24),
    I + "Deploy/warning-yellow.svg": ("alert", YELLOW, 25, 23),
    I + "Deploy/warning-red.svg": ("alert", RED, 24, 24),
    I + "Deploy/new-tag.svg": ("new_tag", GREEN, 40, 19),
    I + "Annotate/edit_polygon.svg": ("edit_polygon", GREY, 24, 24),
    I + "Annotate/edit_polygon_disabled.svg": ("edit_polygon", DIM, 24, 24),
    I + "Annotate/delete_node.svg": ("delete_node", GREY, 24, 24),
    I + "Annotate/delete_node_disabled.svg": ("delete_node", DIM, 24, 24),
    I + "Shared/TrashGreen.png": ("trash", GREEN, 48, 48),
    I + "Shared/TrashDisabledIcon.svg": ("trash", DIM, 24, 24),
    I + "Annotate/remove_whole_image.svg": ("remove_whole", GREY, 24, 24),
    I + "Annotate/remove_whole_roi_disabled.svg": ("remove_whole", DIM, 24, 24),
    I + "Annotate/delete_image.svg": ("delete_image", GREY, 24, 24),
    I + "Gallery/Split.svg": ("split", GREEN, 24, 24),
    I + "Gallery/SplitDisabled.svg": ("split", DIM, 24, 24),
    I + "Gallery/ClearSplit.svg": ("clear_split", GREY, 24, 24),
    I + "Gallery/ClearSplitDisabled.svg": ("clear_split", DIM, 24, 24),
    M + "Gallery/EmptyGallery_Selected.png": ("empty_gallery", GREEN, 48, 48),
    M + "Pipeline/burger.svg": ("burger", GREY, 400, 400),
    M + "Pipeline/crop.svg": ("crop", GREY, "100%", "100%", 0, 64),
    M + "Pipeline/database.svg": ("database", GREY, 24, 24),
    M + "Pipeline/detective.svg": ("detective", GREY, 64, 64),
    M + "Pipeline/dropdownarrow.svg": ("dropdown", GREY, 20, 20),
    M + "Pipeline/Ellipse.svg": ("ellipse_fill", GREEN, 24, 24),
    M + "Pipeline/files.svg": ("files", GREY, "64pt", "64pt", 0, 64),
    M + "Pipeline/folder.svg": ("folder", GREY, 64, 64),
    M + "Pipeline/folders.svg": ("folders", GREY, "48pt", "48pt", 0, 48),
    M + "Pipeline/garden.svg": ("garden", GREY, 24, 24),
    M + "Pipeline/greyscale.svg": ("greyscale", GREY, 24, 24),
    M + "Pipeline/grid.svg": ("grid", GREY, 24, 24),
    M + "Pipeline/play.svg": ("play", GREEN, 24, 24),
    M + "Pipeline/predictive.svg": ("predictive", GREY, "64pt", "64pt", 0, 64),
    M + "Pipeline/resize_arrow.svg": ("resize", GREY, 48, 48),
    M + "Pipeline/save.svg": ("save", GREY, 24, 24),
    M + "Pipeline/pipeline_editor.svg": ("pipeline", GREY, 80, 80),
    M + "Pipeline/duplicate.svg": ("duplicate", GREY, 24, 24),
    I + "Gallery/crop_rotate.svg": ("crop_rotate", GREY, 24, 24),
    I + "Gallery/synchronize_menu.svg": ("sync", GREY, 24, 24),
    I + "Training/model_table.svg": ("cpu", GREY, 32, 32),
    I + "Shared/Import.svg": ("import", GREY, 24, 24),
    M + "Main/trash_white.svg": ("trash", WHITE, 24, 24),
    I + "Training_Training.svg": ("trending", GREY, 24, 24),
    I + "Training_Training_Hover.svg": ("trending", GREEN, 24, 24),
    I + "Training_Evaluation.svg": ("check_circle", GREY, 24, 24),
    I + "Training_Evaluation_Hover.svg": ("check_circle", GREEN, 24, 24),
    I + "Training_Prediction.svg": ("predictive", GREY, 24, 24),
    I + "Training_Prediction_Hover.svg": ("predictive", GREEN, 24, 24),
    I + "Dialogs/ic_reconnect.svg": ("refresh", GREY, 28, 28),
    I + "Dialogs/https.svg": ("network", GREY, 88, 88),
    I + "GenAI/genAI_defect_table.svg": ("defect_picture", DIM, 288, 111),
    I + "Gallery/EditMenu/ic_open.svg": ("folder_open", GREY, 24, 24),
    I + "Gallery/EditMenu/ic_export_annotations.svg": ("export_tag", GREY, 24, 24),
    I + "Gallery/EditMenu/ic_export_images.svg": ("export_image", GREY, 24, 24),
    I + "Gallery/EditMenu/ic_extract.svg": ("extractions", GREY, 24, 24),
    I + "Gallery/EditMenu/ic_state distribution.svg": ("pie", GREY, 24, 24),
    I + "Gallery/EditMenu/ic_rename.svg": ("pencil", GREY, 24, 24),
    I + "Gallery/EditMenu/ic_delete.svg": ("trash", RED, 24, 24),
    I + "Gallery/EditMenu/ic_convert_dataset.svg": ("sync", GREEN, 24, 24),
    I + "Gallery/Annotated.svg": (status_pill(GREEN, "Annotated"), WHITE, 107, 24),
    I + "Gallery/NotAnnotated.svg": (status_pill(RED, "Not Annotated"), WHITE, 107, 24),
    I + "FolderBorder.png": ("folder_frame", GREY, 96, 96),
    I + "FolderBorderMask.png": ("folder_mask", GREY, 96, 96),
    I + "Shared/AuditTable_Icon.svg": ("audit", GREY, 32, 32),
    I + "Deploy/calendar.svg": ("calendar", GREY, 24, 24),
    I + "Deploy/calendar-hover.svg": ("calendar", GREEN, 24, 24),
    M + "Main/settings_white.svg": ("gear", WHITE, 18, 18),
    M + "Main/loop_white.svg": ("refresh", WHITE, 18, 18),
    "LiveView/Assets/Icons/LiveView/ic_folder.svg": ("folder", GREY, 48, 48),
    "LiveView/Assets/Icons/LiveView/ic_camera.svg": ("camera", GREY, 48, 48),
    I + "GenAI/genAI_defect.svg": ("defect_picture", DIM, 120, 120),
    M + "Pipeline/image.svg": ("source_imageset", GREY, 24, 24),
    M + "Pipeline/output_imageset.svg": ("output_imageset", GREY, 24, 24),
    M + "Pipeline/ic_model_detection.svg": ("detection", GREY, 24, 24),
    M + "Pipeline/ic_model_classification.svg": ("goal_class", GREY, 24, 24),
    M + "Pipeline/ic_model_semseg.svg": ("semseg", GREY, 24, 24),
    M + "Pipeline/ic_model_anomaly.svg": ("anomaly", GREY, 24, 24),
    M + "Pipeline/ic_pipeline_state condition.svg": ("state_condition", GREY, 24, 24),
    M + "Pipeline/ic_pipeline_fork.svg": ("fork", GREY, 24, 24),
    M + "Pipeline/ic_pipeline_end_branch.svg": ("end_branch", GREY, 24, 24),
    M + "Pipeline/ic_serial number.svg": ("serial", GREY, 24, 24),
    M + "Pipeline/ic_size_filter.svg": ("size_filter", GREY, 24, 24),
    M + "Pipeline/ic_position_filter.svg": ("position_filter", GREY, 24, 24),
    M + "Pipeline/ic_rotation_filter.svg": ("rotation_filter", GREY, 24, 24),
    M + "Pipeline/crop2.svg": ("prediction_crop", GREY, 24, 24),
    M + "Pipeline/ocr_read out.svg": ("ocr", GREY, 24, 24),
    M + "Pipeline/ic_string_filter.svg": ("string_filter", GREY, 24, 24),
    M + "Pipeline/resize.svg": ("resize", GREY, 24, 24),
    M + "Pipeline/resize_resolution.svg": ("resolution", GREY, 24, 24),
    M + "Pipeline/crop_edge.svg": ("crop", GREY, 24, 24),
    M + "Pipeline/flip.svg": ("flip", GREY, 24, 24),
    M + "Pipeline/rotate.svg": ("rotate", GREY, 24, 24),
    M + "Pipeline/shift.svg": ("shift", GREY, 24, 24),
    M + "Pipeline/invert_color.svg": ("invert", GREY, 24, 24),
    M + "Pipeline/median_filter.svg": ("median", GREY, 24, 24),
    M + "Pipeline/ic_deploy_enabled.svg": ("deploy", GREY, 24, 24),
    M + "Pipeline/end-branch-illustration.svg": ("end_branch_picture", GREY, 80, 80),
    I + "ic_camera_screenshot.svg": ("camera", WHITE, 24, 24),
    I + "Annotate/Barcode.svg": ("barcode", GREY, 24, 24),
    I + "Annotate/BarcodeWhite.svg": ("barcode", WHITE, 24, 24),
    I + "Annotate/QR.svg": ("qr", GREY, 24, 24),
    I + "Annotate/Ocr.svg": ("ocr", GREY, 24, 24),
    I + "Annotate/OcrWhite.svg": ("ocr", WHITE, 24, 24),
    I + "Gallery/ImportFolder.svg": ("import_folder", GREY, 24, 24),
    I + "Gallery/importGenAIBase.svg": ("genai_base", GREY, 48, 48),
    I + "Gallery/importGenAIDefect.svg": ("genai_defect", GREY, 48, 48),
    M + "Training/training.svg": ("trending", GREY, 48, 48),
    I + "Shared/Dash.svg": ("dash", "#101317", 24, 24),
}


def svg_text(glyph, colour, w, h, angle=0, box=None):
    body = (glyph if callable(glyph) else G[glyph])(colour)
    if angle:
        body = rot(angle, body)
    if box:  # unit sizes or percentages: the view box carries the drawing size
        vw = vh = box
    else:
        vw, vh = w, h
    k = min(vw, vh) / 24.0
    tx = (vw - 24 * k) / 2
    ty = (vh - 24 * k) / 2
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {vw} {vh}">'
            f'<g transform="translate({tx:g} {ty:g}) scale({k:g})">{body}</g></svg>\n')


def main():
    png_jobs = []
    for path, spec in FILES.items():
        glyph, colour, w, h = spec[:4]
        angle = spec[4] if len(spec) > 4 else 0
        box = spec[5] if len(spec) > 5 else None
        text = svg_text(glyph, colour, w, h, angle, box)
        if path.endswith(".png"):
            src = os.path.join(ROOT, "tools", "png_sources", path[:-4] + ".svg")
            png_jobs.append((src, os.path.join(ROOT, path), w, h))
            os.makedirs(os.path.dirname(os.path.join(ROOT, path)), exist_ok=True)
        else:
            src = os.path.join(ROOT, path)
        os.makedirs(os.path.dirname(src), exist_ok=True)
        with open(src, "w") as fh:
            fh.write(text)
    with open(os.path.join(ROOT, "tools", "png_jobs.txt"), "w") as fh:
        for src, dst, w, h in png_jobs:
            fh.write(f"{os.path.relpath(src, ROOT)} {os.path.relpath(dst, ROOT)} {w} {h}\n")
    print(f"{len(FILES)} files, {len(png_jobs)} PNG")


if __name__ == "__main__":
    sys.exit(main())
