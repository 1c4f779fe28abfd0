// The script library of form scripts: the object model that the field
// events of JS/JSEngine.cpp drive, and the helper functions that form
// actions commonly call. Plain ES5. The host evaluates it once per
// document context, at global scope, before the document's own scripts.
//
// The host sets "jsonpdfinfo" (the form description as JSON text) and calls
// loadDocument(jsonpdfinfo); it reads what the scripts changed with
// obj_2_json(updatedFields) and empties updatedFields after each event.

var global = this;

// The page a script asks the viewer to show; -1 for none.
var viewState = { _pageNum: -1 };

// Full field name -> { value: ..., display: ... } for every field a script
// changed since the host last read it.
var updatedFields = {};

// The event being dispatched, as form scripts expect to find it.
var event = null;

var display = { visible: 0, hidden: 1, noPrint: 2, noView: 3 };

function obj_2_json(o) {
    return JSON.stringify(o);
}

function _kzrRecord(name, key, value) {
    var entry = updatedFields[name];
    if (!entry) {
        entry = {};
        updatedFields[name] = entry;
    }
    entry[key] = value;
}

// Field ---------------------------------------------------------------------

var _kzrNumberText = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/;

function FormField(entry, widgets) {
    this.name = String(entry.name);
    this.type = FormField._types[entry.type] || "text";
    this._fieldType = entry.type;
    this._value = entry.value === undefined ? "" : entry.value;
    this.defaultValue = entry.defaultValue === undefined ? "" : entry.defaultValue;
    this.flags = entry.flags || [];
    this._actions = entry.actions || {};
    this.exportValues = [];
    var options = entry.options || [];
    for (var i = 0; i < options.length; i++) this.exportValues.push(options[i].value);
    this._widgets = widgets || [];
    this._display = display.visible;
}

FormField._types = { Tx: "text", Btn: "button", Ch: "combobox", Sig: "signature" };

FormField.prototype._hasFlag = function (word) {
    for (var i = 0; i < this.flags.length; i++) if (this.flags[i] === word) return true;
    return false;
};

Object.defineProperty(FormField.prototype, "value", {
    get: function () {
        var v = this._value;
        // Numeric text reads as a number, as form scripts expect.
        if (this._fieldType === "Tx" && typeof v === "string" && _kzrNumberText.test(v)) return Number(v);
        return v;
    },
    set: function (v) {
        this.setValue(v);
    }
});

Object.defineProperty(FormField.prototype, "valueAsString", {
    get: function () {
        return String(this._value);
    }
});

Object.defineProperty(FormField.prototype, "readonly", {
    get: function () {
        return this._hasFlag("ReadOnly");
    }
});

Object.defineProperty(FormField.prototype, "display", {
    get: function () {
        return this._display;
    },
    set: function (v) {
        var n = Number(v);
        if (n === 0 || n === 1 || n === 2 || n === 3) {
            this._display = n;
            _kzrRecord(this.name, "display", n);
        }
    }
});

Object.defineProperty(FormField.prototype, "hidden", {
    get: function () {
        return this._display === display.hidden;
    },
    set: function (v) {
        this.display = v ? display.hidden : display.visible;
    }
});

// The value as set by the host's value update or a script; recorded for
// the host, then the calculations run.
FormField.prototype.setValue = function (v) {
    this._setRecorded(v);
    formHost._calculate();
};

FormField.prototype._setRecorded = function (v) {
    if (v === undefined || v === null) v = "";
    this._value = v;
    _kzrRecord(this.name, "value", v);
};

// The on-state names of the field's widgets, in widget order.
FormField.prototype._onStates = function () {
    var states = [];
    for (var i = 0; i < this._widgets.length; i++) {
        var names = this._widgets[i].appearances || {};
        for (var key in names) {
            if (names.hasOwnProperty(key) && key.toLowerCase() !== "off") {
                states.push(key);
                break;
            }
        }
    }
    return states;
};

FormField.prototype.isBoxChecked = function (index) {
    var states = this._onStates();
    return states[index || 0] !== undefined && String(this._value) === states[index || 0];
};

FormField.prototype.checkThisBox = function (index, checked) {
    var state = this._onStates()[index || 0];
    if (state === undefined) return;
    this.setValue(checked === false ? "Off" : state);
};

// Runs the scripts of a trigger ("K", "F", "V", "C") with the event; the
// scripts see it as "event" and the document as "this". A failing script
// ends its own run only; a validation that fails (an error, the engine's
// memory or recursion limit) rejects the value, as rc = false does.
FormField.prototype.triggerAction = function (trigger, evt) {
    var list = this._actions[trigger] || [];
    var outer = event;
    for (var i = 0; i < list.length; i++) {
        if (!list[i] || typeof list[i].javascript !== "string") continue;
        event = evt;
        try {
            new Function("event", list[i].javascript).call(global, evt);
        } catch (e) {
            // The event keeps what the script set before it failed.
            if (trigger === "V") evt.rc = false;
        }
    }
    event = outer;
};

// Host ----------------------------------------------------------------------

var formHost = {
    _fields: {},
    _order: [],
    _calcOrder: [],
    _calculating: false
};

formHost.fields = {
    getField: function (name) {
        if (name === undefined || name === null) return null;
        var f = formHost._fields["$" + String(name)];
        return f ? f : null;
    },
    // The fields of the name and of every name below it ("a" gives "a",
    // "a.b" and "a.c").
    getFieldsUnder: function (name) {
        var out = [];
        var prefix = String(name) + ".";
        for (var i = 0; i < formHost._order.length; i++) {
            var n = formHost._order[i];
            if (n === String(name) || n.substring(0, prefix.length) === prefix) out.push(formHost._fields["$" + n]);
        }
        return out;
    }
};

formHost.Events = {
    Field: {
        create: function (name, field, props) {
            var e = {
                name: name,
                type: "Field",
                target: field,
                targetName: field ? field.name : "",
                source: field,
                value: field ? field._value : "",
                change: "",
                changeEx: "",
                selStart: 0,
                selEnd: 0,
                willCommit: false,
                modifier: false,
                shift: false,
                rc: true
            };
            if (props) for (var key in props) if (props.hasOwnProperty(key)) e[key] = props[key];
            return e;
        }
    }
};

// Runs every calculation once, in the form's calculation order (or the
// field order when the form gives none); a calculation that changes its
// field records it. Calculations started by a calculation are folded into
// the running pass.
formHost._calculate = function () {
    if (formHost._calculating) return;
    formHost._calculating = true;
    try {
        var order = formHost._calcOrder.length ? formHost._calcOrder : formHost._order;
        for (var i = 0; i < order.length; i++) {
            var f = formHost.fields.getField(order[i]);
            if (!f || !f._actions.C) continue;
            var e = formHost.Events.Field.create("Calculate", f, { value: f._value });
            f.triggerAction("C", e);
            if (e.rc && e.value !== f._value) f._setRecorded(e.value);
        }
    } finally {
        formHost._calculating = false;
    }
};

function loadDocument(json) {
    var info = typeof json === "string" ? JSON.parse(json) : json;
    var widgets = {};
    var list = info.widgets || [];
    for (var w = 0; w < list.length; w++) {
        var key = "$" + String(list[w].fieldName);
        (widgets[key] = widgets[key] || []).push(list[w]);
    }
    formHost._fields = {};
    formHost._order = [];
    var fields = info.fields || [];
    for (var i = 0; i < fields.length; i++) {
        if (!fields[i] || fields[i].name === undefined) continue;
        var f = new FormField(fields[i], widgets["$" + String(fields[i].name)]);
        if (!formHost._fields["$" + f.name]) formHost._order.push(f.name);
        formHost._fields["$" + f.name] = f;
    }
    formHost._calcOrder = (info.calculationOrder || []).slice(0);
    return formHost._order.length;
}

// The document as scripts see it ("this" of actions and document scripts).
function getField(name) {
    return formHost.fields.getField(name);
}

function calculateNow() {
    formHost._calculate();
}

Object.defineProperty(global, "pageNum", {
    get: function () {
        return viewState._pageNum < 0 ? 0 : viewState._pageNum;
    },
    set: function (n) {
        viewState._pageNum = Math.floor(Number(n));
    },
    configurable: true
});

var app = {
    alert: function () {},
    beep: function () {},
    viewerType: "Reader",
    platform: "UNIX"
};

// Number helpers ------------------------------------------------------------

// The number a text stands for, or null: a plain number as scripts write
// it, else a number in the separator style (0 and 1: "," groups and "."
// ends the whole part; 2 and 3: "." groups and ","), blanks around allowed.
function AFMakeNumber(v, sepStyle) {
    if (typeof v === "number") return isFinite(v) ? v : null;
    if (typeof v === "boolean" || v === null || v === undefined) return null;
    var s = String(v).replace(/^\s+|\s+$/g, "");
    if (s === "") return null;
    if (!_kzrNumberText.test(s)) {
        if (sepStyle === 2 || sepStyle === 3) s = s.replace(/\./g, "").replace(",", ".");
        else s = s.replace(/,/g, "");
        if (!_kzrNumberText.test(s)) return null;
    }
    var n = Number(s);
    return isFinite(n) ? n : null;
}

function _kzrGroupDigits(digits, sep) {
    var out = "";
    for (var i = 0; i < digits.length; i++) {
        if (i > 0 && (digits.length - i) % 3 === 0) out += sep;
        out += digits.charAt(i);
    }
    return out;
}

// The number with nDec decimals in a separator style: 0 "1,234.56",
// 1 "1234.56", 2 "1.234,56", 3 "1234,56".
function _kzrFormatNumber(n, nDec, sepStyle) {
    var dec = Math.max(0, Math.min(20, Math.floor(Number(nDec) || 0)));
    var text = Math.abs(n).toFixed(dec);
    var parts = text.split(".");
    var group = sepStyle === 0 ? "," : sepStyle === 2 ? "." : "";
    var point = sepStyle === 2 || sepStyle === 3 ? "," : ".";
    var out = group ? _kzrGroupDigits(parts[0], group) : parts[0];
    if (parts.length > 1) out += point + parts[1];
    return out;
}

// Format: event.value shown with nDec decimals, the separator style, the
// negative style (0 and 1 a minus, 2 and 3 parentheses) and the currency
// text before or after.
function AFNumber_Format(nDec, sepStyle, negStyle, currStyle, strCurrency, bCurrencyPrepend) {
    var n = AFMakeNumber(event.value, sepStyle);
    if (n === null) {
        if (String(event.value).replace(/\s+/g, "") === "") event.value = "";
        return;
    }
    var text = _kzrFormatNumber(n, nDec, sepStyle);
    var cur = strCurrency ? String(strCurrency) : "";
    text = bCurrencyPrepend ? cur + text : text + cur;
    var negative = n < 0 && Number(text.replace(/[^\d]/g, "")) !== 0;
    if (negative) text = negStyle === 2 || negStyle === 3 ? "(" + text + ")" : "-" + text;
    event.value = text;
}

// Keystroke: while typing, only characters of a number; on commit, a
// value that reads as a number (or nothing).
function AFNumber_Keystroke(nDec, sepStyle) {
    if (event.willCommit) {
        var v = String(event.value);
        if (v.replace(/\s+/g, "") !== "" && AFMakeNumber(v, sepStyle) === null) event.rc = false;
        return;
    }
    var allowed = sepStyle === 2 || sepStyle === 3 ? /^[\d.,\s+-]*$/ : /^[\d.,\s+-]*$/;
    if (!allowed.test(String(event.change))) event.rc = false;
}

function AFPercent_Format(nDec, sepStyle, bPercentPrepend) {
    var n = AFMakeNumber(event.value, sepStyle);
    if (n === null) {
        event.value = "";
        return;
    }
    var text = _kzrFormatNumber(n * 100, nDec, sepStyle);
    if (n < 0 && Number(text.replace(/[^\d]/g, "")) !== 0) text = "-" + text;
    event.value = bPercentPrepend ? "%" + text : text + "%";
}

function AFPercent_Keystroke(nDec, sepStyle) {
    AFNumber_Keystroke(nDec, sepStyle);
}

// Validate: the number within the bounds that are switched on.
function AFRange_Validate(bGreaterThan, nGreaterThan, bLessThan, nLessThan) {
    var n = AFMakeNumber(event.value);
    if (n === null) return;
    if ((bGreaterThan && n < nGreaterThan) || (bLessThan && n > nLessThan)) event.rc = false;
}

// Calculate: SUM, PRD, AVG, MIN or MAX over the named fields (an array or
// a comma-separated text; a name stands for every field below it too).
function AFSimple_Calculate(cFunction, cFields) {
    var names = typeof cFields === "string" ? cFields.split(",") : cFields || [];
    var values = [];
    for (var i = 0; i < names.length; i++) {
        var found = formHost.fields.getFieldsUnder(String(names[i]).replace(/^\s+|\s+$/g, ""));
        for (var j = 0; j < found.length; j++) {
            var n = AFMakeNumber(found[j]._value);
            values.push(n === null ? 0 : n);
        }
    }
    var op = String(cFunction).toUpperCase();
    var result = op === "PRD" ? 1 : 0;
    if (op === "MIN" || op === "MAX") result = values.length ? values[0] : 0;
    for (var k = 0; k < values.length; k++) {
        if (op === "SUM" || op === "AVG") result += values[k];
        else if (op === "PRD") result *= values[k];
        else if (op === "MIN") result = Math.min(result, values[k]);
        else if (op === "MAX") result = Math.max(result, values[k]);
    }
    if (op === "AVG") result = values.length ? result / values.length : 0;
    event.value = result;
}

// Dates ---------------------------------------------------------------------

var _kzrMonths = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
    "November", "December"];
var _kzrDays = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
var _kzrDateTokens = /yyyy|yy|mmmm|mmm|mm|m|dddd|ddd|dd|d|HH|H|hh|h|MM|M|ss|s|tt|t/g;

function _kzrPad(n, width) {
    var s = String(n);
    while (s.length < width) s = "0" + s;
    return s;
}

var util = {
    // The date in a format of the tokens above; other text as it stands.
    printd: function (format, date) {
        if (!(date instanceof Date) || isNaN(date.getTime())) return "";
        return String(format).replace(_kzrDateTokens, function (t) {
            var h = date.getHours();
            switch (t) {
            case "yyyy": return _kzrPad(date.getFullYear(), 4);
            case "yy": return _kzrPad(date.getFullYear() % 100, 2);
            case "mmmm": return _kzrMonths[date.getMonth()];
            case "mmm": return _kzrMonths[date.getMonth()].substring(0, 3);
            case "mm": return _kzrPad(date.getMonth() + 1, 2);
            case "m": return String(date.getMonth() + 1);
            case "dddd": return _kzrDays[date.getDay()];
            case "ddd": return _kzrDays[date.getDay()].substring(0, 3);
            case "dd": return _kzrPad(date.getDate(), 2);
            case "d": return String(date.getDate());
            case "HH": return _kzrPad(h, 2);
            case "H": return String(h);
            case "hh": return _kzrPad(h % 12 === 0 ? 12 : h % 12, 2);
            case "h": return String(h % 12 === 0 ? 12 : h % 12);
            case "MM": return _kzrPad(date.getMinutes(), 2);
            case "M": return String(date.getMinutes());
            case "ss": return _kzrPad(date.getSeconds(), 2);
            case "s": return String(date.getSeconds());
            case "tt": return h < 12 ? "am" : "pm";
            default: return h < 12 ? "a" : "p";
            }
        });
    },
    // The date a text gives in the format, or null: numbers where the
    // format has number tokens, month names (or their first three letters)
    // where it has mmm or mmmm.
    scand: function (format, text) {
        var tokens = String(format).match(_kzrDateTokens) || [];
        var s = String(text);
        var parts = { y: null, m: 0, d: 1, H: 0, M: 0, s: 0, pm: null };
        var pos = 0;
        for (var i = 0; i < tokens.length; i++) {
            var rest = s.substring(pos);
            var skip = rest.search(/[A-Za-z0-9]/);
            if (skip < 0) return null;
            rest = rest.substring(skip);
            pos += skip;
            var t = tokens[i];
            var m;
            if (t === "mmmm" || t === "mmm" || t === "dddd" || t === "ddd" || t === "tt" || t === "t") {
                m = /^[A-Za-z]+/.exec(rest);
                if (!m) return null;
                var word = m[0].toLowerCase();
                if (t === "mmmm" || t === "mmm") {
                    var month = -1;
                    for (var k = 0; k < 12; k++) {
                        if (_kzrMonths[k].toLowerCase().indexOf(word) === 0 && word.length >= 3) month = k;
                    }
                    if (month < 0) return null;
                    parts.m = month;
                } else if (t === "tt" || t === "t") {
                    parts.pm = word.charAt(0) === "p";
                }
            } else {
                m = /^\d+/.exec(rest);
                if (!m) return null;
                var n = Number(m[0]);
                if (t === "yyyy" && m[0].length !== 4) return null;
                if (t === "yyyy" || t === "yy") parts.y = t === "yy" && m[0].length <= 2 ? (n < 50 ? 2000 + n : 1900 + n) : n;
                else if (t === "mm" || t === "m") parts.m = n - 1;
                else if (t === "dd" || t === "d") parts.d = n;
                else if (t === "HH" || t === "H" || t === "hh" || t === "h") parts.H = n;
                else if (t === "MM" || t === "M") parts.M = n;
                else parts.s = n;
            }
            pos += m[0].length;
        }
        if (parts.pm !== null && parts.H < 12 && parts.pm) parts.H += 12;
        if (parts.pm === false && parts.H === 12) parts.H = 0;
        var year = parts.y === null ? new Date().getFullYear() : parts.y;
        if (parts.m < 0 || parts.m > 11 || parts.d < 1 || parts.d > 31 || parts.H > 23 || parts.M > 59 ||
            parts.s > 59) return null;
        var date = new Date(year, parts.m, parts.d, parts.H, parts.M, parts.s);
        if (date.getMonth() !== parts.m) return null;
        return date;
    }
};

var _kzrDateFormats = ["m/d", "m/d/yy", "mm/dd/yy", "mm/yy", "d-mmm", "d-mmm-yy", "dd-mmm-yy", "yy-mm-dd",
    "mmm-yy", "mmmm-yy", "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM"];

// Orders a stored date may come in when it does not follow the format.
var _kzrDateFallbacks = ["yyyy-mm-dd HH:MM:ss", "yyyy-mm-dd", "m/d/yyyy", "m/d/yy", "mmm d, yyyy", "d mmm yyyy"];

function _kzrParseDate(cFormat, v) {
    var date = util.scand(cFormat, v);
    for (var i = 0; !date && i < _kzrDateFallbacks.length; i++) date = util.scand(_kzrDateFallbacks[i], v);
    return date;
}

function AFDate_FormatEx(cFormat) {
    var v = String(event.value);
    if (v.replace(/\s+/g, "") === "") return;
    var date = _kzrParseDate(cFormat, v);
    event.value = date ? util.printd(cFormat, date) : "";
}

function AFDate_KeystrokeEx(cFormat) {
    if (!event.willCommit) return;
    var v = String(event.value);
    if (v.replace(/\s+/g, "") !== "" && !util.scand(cFormat, v)) event.rc = false;
}

function AFDate_Format(index) {
    AFDate_FormatEx(_kzrDateFormats[index] || _kzrDateFormats[0]);
}

function AFDate_Keystroke(index) {
    AFDate_KeystrokeEx(_kzrDateFormats[index] || _kzrDateFormats[0]);
}

// The value the keystroke would give: the change put over the selection.
function AFMergeChange(e) {
    var v = String(e.value);
    if (e.willCommit) return v;
    return v.substring(0, e.selStart) + String(e.change) + v.substring(e.selEnd);
}

