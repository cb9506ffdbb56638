#!/usr/bin/python3
"""Independent check of a saved Rididod project file.

Reads the file with Python's own json module, keeping every object's keys in file order, and
checks the document layout: the 26 top-level keys in order, every record's keys in order, value
kinds (integers, numbers, strings, switches 0/1) and colours as signed 32-bit integers.

Usage: check_project_json.py FILE   (exit 0 when the file passes, 1 with the problems listed)
"""
import json
import math
import sys

TOP_LEVEL = [
    ("version", "int"), ("next_device_id", "int"), ("next_tag_id", "int"),
    ("next_widget_id", "int"), ("next_page_id", "int"), ("current_page_id", "int"),
    ("last_device_id", "int"), ("next_component_instance_id", "int"),
    ("bound_vision_project", "str"), ("next_visual_master_id", "int"),
    ("visual_masters", "master[]"), ("next_recipe_id", "int"), ("recipes", "recipe[]"),
    ("next_restricted_macro_id", "int"), ("restricted_macros", "macro[]"), ("trend", "trend"),
    ("access", "access"), ("devices", "device[]"), ("tags", "tag[]"), ("pages", "page[]"),
    ("favorite_colors", "colour[]"), ("runtime_language", "int"),
    ("localized_texts", "text[]"), ("widgets", "widget[]"), ("next_alarm_id", "int"),
    ("alarms", "alarm[]"),
]


def fields(spec):
    """'a:int b:str' -> [('a', 'int'), ('b', 'str')]"""
    return [tuple(item.split(":")) for item in spec.split()]


RECORDS = {
    "macro": fields("id:int name:str required_role:int enabled:bool steps:step[]"),
    "step": fields("action:int tag_id:int value:num alarm_id:int required_role:int"),
    "device": fields(
        "id:int name:str enabled:bool profile:int driver_id:str model:str firmware:str "
        "vendor_options:option[] field_write_validated:bool field_validation_record:str "
        "field_validation_fingerprint:str field_validation_machine_proof:str transport:int "
        "host:str tcp_port:int serial_port:str baud:int data_bits:int parity:int stop_bits:int "
        "station:int timeout_ms:int poll_ms:int opc_allow_unsecured:bool opc_security_mode:int "
        "opc_certificate:str opc_private_key:str opc_trusted_server:str opc_application_uri:str "
        "opc_username:str opc_password_protected:str on_online_action:int on_online_value:num "
        "on_online_required_role:int on_offline_action:int on_offline_value:num "
        "on_offline_required_role:int s7_rack:int s7_slot:int native_network:int "
        "native_node:int native_unit:int local_network:int local_node:int local_unit:int"),
    "option": fields("key:str value:str"),
    "tag": fields(
        "id:int name:str source:int device_id:int address:str symbol_path:str group:str "
        "comment:str symbolic:bool imported:bool function:int value_type:int writable:bool "
        "word_order:int scale:num offset:num on_change_action:int on_change_tag_id:int "
        "on_change_value:num on_change_alarm_id:int on_change_required_role:int "
        "on_change_delta:num opc_array_index:int string_registers:int string_byte_order:int "
        "string_encoding:int string_null_terminated:bool text_value:str"),
    "page": fields(
        "id:int name:str common:bool popup:bool required_role:int on_enter_action:int "
        "on_enter_tag_id:int on_enter_value:num on_enter_alarm_id:int "
        "on_enter_required_role:int on_leave_action:int on_leave_tag_id:int "
        "on_leave_value:num on_leave_alarm_id:int on_leave_required_role:int "
        "underlay_bottom:int underlay_middle:int underlay_top:int background:colour "
        "follow_theme:bool background_image:str background_image_mode:int "
        "border_color:colour border_width:num corner_radius:num design_width:num "
        "design_height:num"),
    "text": fields("id:int key:str chinese:str english:str"),
    "widget": fields(
        "id:int page_id:int type:int name:str text:str clock_format:str text_resource_id:int "
        "display_condition_enabled:bool display_condition_tag_id:int "
        "display_condition_operator:int display_condition_value:num "
        "display_condition_invert:bool interaction_condition_enabled:bool "
        "interaction_condition_tag_id:int interaction_condition_operator:int "
        "interaction_condition_value:num interaction_condition_invert:bool "
        "tag_id:int write_tag_id:int direct_address:bool same_rw:bool access_mode:int "
        "read_device:int read_area:str read_address:int write_device:int write_area:str "
        "write_address:int direct_type:int direct_word_order:int "
        "vision_source:int vision_flow_id:int vision_node_id:int vision_run_display:int "
        "vision_start_text:str vision_stop_text:str vision_start_text_resource_id:int "
        "vision_stop_text_resource_id:int "
        "style:int button_face_style:int lamp_face_style:int data_face_style:int "
        "meter_face_style:int alarm_face_style:int text_align:int group_id:int "
        "image_path:str image_mode:int show_unit:bool unit:str "
        "vector_master_id:int vector_symbol:int vector_angle:num vector_stroke:num "
        "vector_dash_pattern:num[] vector_dash_offset:num vector_fill:bool vector_aspect:bool "
        "vector_flip_x:bool vector_flip_y:bool vector_state_color:bool animation_mode:int "
        "animation_period_ms:int animation_reverse:bool animation_always:bool "
        "input_enabled:bool input_keypad:bool state_display:bool background_transparent:bool "
        "integer_digits:int decimal_digits:int font_family:str font_size:num border_width:num "
        "corner_radius:num alarm_header_font_size:num alarm_item_font_size:num "
        "alarm_header_color:colour alarm_item_color:colour "
        "x:num y:num width:num height:num foreground:colour follow_theme:bool "
        "background:colour on_background:colour off_background:colour state_mode:int "
        "button_action:int target_page_id:int click_action:int click_tag_id:int "
        "click_value:num click_page_id:int click_alarm_id:int click_macro_id:int "
        "component_source:str component_instance_id:int component_slot:int "
        "component_appearance_overrides:int "
        "state_count:int states:state16[] "
        "path_closed:bool path_points:point[] path_curves:curve[] path_holes:hole[] "
        "minimum:num maximum:num locked:bool required_role:int"),
    "state16": fields("text:str foreground:colour background:colour"),
    "point": fields("x:num y:num"),
    "curve": fields("enabled:bool x1:num y1:num x2:num y2:num"),
    "hole": fields("points:point[] curves:curve[]"),
    "alarm": fields(
        "id:int enabled:bool group:str severity:int tag_id:int bit_alarm:bool bit_index:int "
        "trigger_value:int compare_operator:int compare_source:int compare_constant:num "
        "compare_tag_id:int content:str content_color:colour on_raised_action:int "
        "on_raised_value:num on_raised_required_role:int on_recovered_action:int "
        "on_recovered_value:num on_recovered_required_role:int count:int last_time:str"),
    "recipe": fields("id:int name:str description:str items:item[]"),
    "item": fields(
        "tag:int type:int value:num min:num max:num unit:str binding:str scale:num offset:num"),
    "trend": fields("enabled:bool interval_ms:int tags:int[]"),
    "access": fields("version:int enabled:bool idle_minutes:int accounts:account[]"),
    "account": fields("name:str role:int enabled:bool salt:str digest:str"),
    "master": fields(
        "id:int name:str symbol:int angle:num stroke:num fill:bool aspect:bool flip_x:bool "
        "flip_y:bool state_color:bool follow_theme:bool foreground:colour background:colour "
        "state_mode:int state_count:int animation_mode:int animation_period_ms:int "
        "animation_always:bool animation_reverse:bool states:mstate16[] closed:bool "
        "points:point[] curves:curve[] holes:hole[]"),
    "mstate16": fields("text:str fg:colour bg:colour"),
}


class Ordered(list):
    """A JSON object as the list of its (key, value) pairs, in file order."""


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def check_value(kind, value, where, problems):
    if kind.endswith("[]"):
        element = kind[:-2]
        if not isinstance(value, list) or isinstance(value, Ordered):
            problems.append(f"{where}: expected a sequence")
            return
        if element.endswith("16") and len(value) != 16:
            problems.append(f"{where}: expected exactly 16 entries, found {len(value)}")
        for index, item in enumerate(value):
            check_value(element, item, f"{where}[{index}]", problems)
    elif kind in RECORDS or kind in ("state16", "mstate16"):
        check_record(kind, value, where, problems)
    elif kind == "int":
        if not is_int(value):
            problems.append(f"{where}: expected an integer, found {value!r}")
    elif kind == "bool":
        if not is_int(value) or value not in (0, 1):
            problems.append(f"{where}: expected the switch 0 or 1, found {value!r}")
    elif kind == "colour":
        if not is_int(value) or not -2**31 <= value < 2**31:
            problems.append(f"{where}: expected a signed 32-bit colour, found {value!r}")
    elif kind == "num":
        if not (is_int(value) or isinstance(value, float)) or not math.isfinite(value):
            problems.append(f"{where}: expected a finite number, found {value!r}")
    elif kind == "str":
        if not isinstance(value, str):
            problems.append(f"{where}: expected a string, found {value!r}")
    else:
        problems.append(f"{where}: unknown kind {kind}")


def check_record(kind, value, where, problems):
    if not isinstance(value, Ordered):
        problems.append(f"{where}: expected an object")
        return
    expected = RECORDS[kind]
    keys = [key for key, _ in value]
    if keys != [key for key, _ in expected]:
        problems.append(f"{where}: keys {keys} differ from {[key for key, _ in expected]}")
        return
    for (key, member_kind), (_, member) in zip(expected, value):
        check_value(member_kind, member, f"{where}.{key}", problems)


def check_document(document):
    problems = []
    if not isinstance(document, Ordered):
        return ["document: expected an object"]
    keys = [key for key, _ in document]
    expected_keys = [key for key, _ in TOP_LEVEL]
    if keys != expected_keys:
        return [f"document: top-level keys {keys} differ from {expected_keys}"]
    for (key, kind), (_, value) in zip(TOP_LEVEL, document):
        check_value(kind, value, key, problems)
    if dict(document)["version"] != 3:
        problems.append("version: expected 3")
    access = dict(document)["access"]
    if isinstance(access, Ordered) and dict(access).get("version") != 1:
        problems.append("access.version: expected 1")
    return problems


def reject_constant(name):
    raise ValueError(f"non-finite number {name}")


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], "rb") as stream:
        document = json.loads(stream.read().decode("utf-8"), object_pairs_hook=Ordered,
                              parse_constant=reject_constant)
    problems = check_document(document)
    for problem in problems[:50]:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s)")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
