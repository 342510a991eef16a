/* _qhzarn: the extension module behind the package qhzarn, over the C interface (qhzarn_c.h).
 *
 * Every conversion goes through a streaming converter straight into the result's bytes object,
 * which starts a little larger than the text usually converts to and grows when the converter
 * reports it full: one pass, and no copy of the result unless it outgrows its room.
 *
 * The GIL is released while a long piece converts. A Converter takes one call at a time: a
 * second thread that calls it meanwhile gets RuntimeError. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "qhzarn/qhzarn_c.h"

/* Input from which a call converts without holding the GIL. */
#define RELEASE_GIL_BYTES ((size_t)8 * 1024)

/* Output room beyond the estimate of what a text converts to: enough for the bytes a converter
 * holds back and for the margin it needs to convert a piece in place rather than unit by unit. */
#define SPARE_ROOM ((size_t)1024)

/* The output of a text of n bytes, a little above what it converts to in typical text (glyph
 * text grows by about a sixth, the rest hardly at all); the result grows when it needs more. */
static size_t estimated_output(size_t n)
{
    const size_t estimate = n + n / 4 + SPARE_ROOM; /* cannot wrap: n is at most PY_SSIZE_T_MAX */
    return estimate < (size_t)PY_SSIZE_T_MAX ? estimate : (size_t)PY_SSIZE_T_MAX;
}

/* Room for the rest of a conversion once `capacity` bytes are full with `unread` input left:
 * at least half as much again, so that a text needs few rounds however much it grows. */
static size_t grown_capacity(size_t capacity, size_t unread)
{
    const size_t estimate = estimated_output(unread);
    const size_t grown = capacity + (estimate > capacity / 2 ? estimate : capacity / 2);
    return grown < (size_t)PY_SSIZE_T_MAX ? grown : (size_t)PY_SSIZE_T_MAX;
}

/* The flags for a `strip` argument: False, True (by units) or "exact" (as the DLL's mode 0). */
static int strip_flags(PyObject *strip, unsigned *flags)
{
    if (strip == Py_False) {
        *flags = 0;
        return 0;
    }
    if (strip == Py_True) {
        *flags = QHZARN_STRIP;
        return 0;
    }
    if (!PyUnicode_Check(strip)) {
        PyErr_Format(PyExc_TypeError, "strip must be True, False or 'exact', not %.200s", Py_TYPE(strip)->tp_name);
        return -1;
    }
    if (PyUnicode_CompareWithASCIIString(strip, "exact") != 0) {
        PyErr_Format(PyExc_ValueError, "strip must be True, False or 'exact', not %R", strip);
        return -1;
    }
    *flags = QHZARN_STRIP_EXACT;
    return 0;
}

/* The `strip` argument that gives these flags. */
static PyObject *strip_value(unsigned flags)
{
    if (flags == QHZARN_STRIP_EXACT) return PyUnicode_FromString("exact");
    return PyBool_FromLong(flags == QHZARN_STRIP);
}

/* The bytes of a bytes-like object, in order: the object's own memory when it is C-contiguous,
 * else a copy (a memoryview with steps, say). The view is held until input_close, so that a
 * bytearray or mmap cannot be resized or closed while a conversion reads it without the GIL. */
typedef struct {
    Py_buffer view;
    char *copy;
    const char *bytes;
    size_t size;
} input_bytes;

static int input_open(PyObject *data, const char *what, input_bytes *in)
{
    if (!PyObject_CheckBuffer(data)) {
        PyErr_Format(PyExc_TypeError, "%s must be a bytes-like object (bytes, bytearray, memoryview, mmap), not %.200s",
                     what, Py_TYPE(data)->tp_name);
        return -1;
    }
    if (PyObject_GetBuffer(data, &in->view, PyBUF_FULL_RO) < 0) return -1;
    in->copy = NULL;
    in->bytes = in->view.buf;
    in->size = (size_t)in->view.len;
    if (PyBuffer_IsContiguous(&in->view, 'C')) return 0;
    in->copy = PyMem_Malloc(in->size);
    if (in->copy == NULL || PyBuffer_ToContiguous(in->copy, &in->view, in->view.len, 'C') < 0) {
        if (in->copy == NULL) PyErr_NoMemory();
        PyMem_Free(in->copy);
        PyBuffer_Release(&in->view);
        return -1;
    }
    in->bytes = in->copy;
    return 0;
}

static void input_close(input_bytes *in)
{
    PyMem_Free(in->copy);
    PyBuffer_Release(&in->view);
}

/* Whether a call may run long enough to let other threads have the GIL meanwhile: a long input,
 * or a stripping mode, where one bracket can release all the text held since the last one. */
static int may_take_long(unsigned flags, size_t n) { return flags != 0 || n >= RELEASE_GIL_BYTES; }

/* The result with its length set to what was written. One that filled at least three quarters
 * of its room (the estimate's margin) keeps the rest of it. Shrinking a large block makes glibc's
 * allocator, which maps fresh memory for any request at least as large as the last mapped block
 * it freed, map fresh pages for the next result of that size, and faulting them in costs more
 * than converting (16 MiB of ascii text: 1.9 GB/s with the shrinking, 12 GB/s without). */
static PyObject *finished_result(PyObject *out, size_t capacity, size_t written)
{
    if (written < capacity - capacity / 4) {
        if (_PyBytes_Resize(&out, (Py_ssize_t)written) < 0) return NULL;
        return out;
    }
    Py_SET_SIZE(out, (Py_ssize_t)written);
    PyBytes_AS_STRING(out)[written] = '\0';
    return out;
}

/* Converts in[0, n) with `converter` (the end of the text when `last`) into a new bytes object.
 * On failure the converter is in the middle of a text: the caller resets it. */
static PyObject *convert_into_bytes(qhzarn_converter *converter, unsigned flags, const char *in, size_t n, int last)
{
    const int release_gil = may_take_long(flags, n);
    size_t capacity = estimated_output(n);
    size_t written = 0;
    PyObject *out = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)capacity);
    if (out == NULL) return NULL;
    for (;;) {
        char *room = PyBytes_AS_STRING(out) + written;
        size_t read = 0;
        size_t got = 0;
        int status;
        if (release_gil) {
            Py_BEGIN_ALLOW_THREADS
            status = qhzarn_converter_convert(converter, in, n, &read, room, capacity - written, &got, last);
            Py_END_ALLOW_THREADS
        } else {
            status = qhzarn_converter_convert(converter, in, n, &read, room, capacity - written, &got, last);
        }
        in += read;
        n -= read;
        written += got;
        if (status == QHZARN_INPUT_EMPTY) break;
        if (status != QHZARN_OUTPUT_FULL) {
            Py_DECREF(out);
            if (status == QHZARN_NO_MEMORY) return PyErr_NoMemory();
            return PyErr_Format(PyExc_SystemError, "qhzarn_converter_convert failed with status %d", status);
        }
        if (capacity == (size_t)PY_SSIZE_T_MAX) {
            Py_DECREF(out);
            return PyErr_NoMemory();
        }
        capacity = grown_capacity(capacity, n);
        if (_PyBytes_Resize(&out, (Py_ssize_t)capacity) < 0) return NULL;
    }
    return finished_result(out, capacity, written);
}

/* ---- Converter ---- */

typedef struct {
    PyObject_HEAD
    qhzarn_converter *converter;
    unsigned flags;
    int busy; /* a call is converting, perhaps without the GIL */
} converter_object;

/* Marks the converter busy for one call; RuntimeError when another thread's call has it. */
static int converter_enter(converter_object *self)
{
    if (self->busy) {
        PyErr_SetString(PyExc_RuntimeError,
                        "Converter is in use by another thread; give each thread a Converter of its own");
        return -1;
    }
    self->busy = 1;
    return 0;
}

static PyObject *converter_new(PyTypeObject *type, PyObject *args, PyObject *kwargs)
{
    static char *keywords[] = {"strip", NULL};
    PyObject *strip = Py_False;
    unsigned flags;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$O:Converter", keywords, &strip)) return NULL;
    if (strip_flags(strip, &flags) < 0) return NULL;

    converter_object *self = (converter_object *)type->tp_alloc(type, 0);
    if (self == NULL) return NULL;
    self->flags = flags;
    self->busy = 0;
    self->converter = qhzarn_converter_new(flags);
    if (self->converter == NULL) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    return (PyObject *)self;
}

static void converter_dealloc(converter_object *self)
{
    qhzarn_converter_free(self->converter);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

PyDoc_STRVAR(converter_convert_doc,
             "convert($self, chunk, final=False)\n--\n\n"
             "Convert the next piece of the text; return the Zarn bytes that are final so far.\n\n"
             "chunk is any bytes-like object. The text may be cut anywhere, even inside a\n"
             "character: the pieces returned, joined, are always qhzarn.convert() of the whole\n"
             "text. Output that later input can still change is held back (a few bytes; with strip,\n"
             "also the text that a bracket still to come may remove); final=True ends the text,\n"
             "returns everything held and leaves the converter ready for a new text.\n\n"
             "Raises RuntimeError while another thread's call is using this converter, and\n"
             "MemoryError when memory runs out, after which the converter starts a new text.");

static PyObject *converter_convert(converter_object *self, PyObject *args, PyObject *kwargs)
{
    static char *keywords[] = {"chunk", "final", NULL};
    PyObject *chunk;
    int final = 0;
    input_bytes in;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|p:convert", keywords, &chunk, &final)) return NULL;
    if (input_open(chunk, "chunk", &in) < 0) return NULL;
    if (converter_enter(self) < 0) {
        input_close(&in);
        return NULL;
    }
    PyObject *out = convert_into_bytes(self->converter, self->flags, in.bytes, in.size, final);
    if (out == NULL) qhzarn_converter_reset(self->converter);
    self->busy = 0;
    input_close(&in);
    return out;
}

PyDoc_STRVAR(converter_reset_doc,
             "reset($self, /)\n--\n\n"
             "Forget the text in progress, with what it holds back; the next chunk starts a new text.");

static PyObject *converter_reset(converter_object *self, PyObject *Py_UNUSED(ignored))
{
    if (converter_enter(self) < 0) return NULL;
    qhzarn_converter_reset(self->converter);
    self->busy = 0;
    Py_RETURN_NONE;
}

static PyObject *converter_get_strip(converter_object *self, void *Py_UNUSED(closure))
{
    return strip_value(self->flags);
}

static PyObject *converter_repr(converter_object *self)
{
    PyObject *strip = strip_value(self->flags);
    if (strip == NULL) return NULL;
    PyObject *repr = PyUnicode_FromFormat("qhzarn.Converter(strip=%R)", strip);
    Py_DECREF(strip);
    return repr;
}

static PyMethodDef converter_methods[] = {
    {"convert", (PyCFunction)(void (*)(void))converter_convert, METH_VARARGS | METH_KEYWORDS, converter_convert_doc},
    {"reset", (PyCFunction)converter_reset, METH_NOARGS, converter_reset_doc},
    {NULL, NULL, 0, NULL},
};

static PyGetSetDef converter_getset[] = {
    {"strip", (getter)converter_get_strip, NULL, "What the converter strips: False, True (by units) or 'exact'.",
     NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

PyDoc_STRVAR(converter_doc,
             "Converter(*, strip=False)\n--\n\n"
             "Converts a Qh315 text fed in pieces, like codecs.IncrementalEncoder.\n\n"
             "strip is False (convert everything), True (first remove each passage from the\n"
             "bracket A1 BC through the next A1 BD, where both stand as characters of the text)\n"
             "or 'exact' (remove them as mode 0 of the Windows DLL does, at any byte offset).\n\n"
             "A converter serves one thread at a time; give each thread its own.");

static PyTypeObject converter_type = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "qhzarn.Converter",
    .tp_basicsize = sizeof(converter_object),
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    .tp_doc = converter_doc,
    .tp_new = converter_new,
    .tp_dealloc = (destructor)converter_dealloc,
    .tp_repr = (reprfunc)converter_repr,
    .tp_methods = converter_methods,
    .tp_getset = converter_getset,
};

/* ---- module functions ---- */

PyDoc_STRVAR(convert_doc,
             "convert(data, *, strip=False)\n--\n\n"
             "Convert a whole Qh315 text to Zarn text.\n\n"
             "data is any bytes-like object (bytes, bytearray, memoryview, mmap); a zero byte is\n"
             "an ordinary byte. strip is False, True (remove bracketed passages by characters)\n"
             "or 'exact' (remove them as mode 0 of the Windows DLL does); see Converter.\n"
             "Returns bytes. The GIL is released while a long text converts.");

static PyObject *convert(PyObject *Py_UNUSED(module), PyObject *args, PyObject *kwargs)
{
    static char *keywords[] = {"data", "strip", NULL};
    PyObject *data;
    PyObject *strip = Py_False;
    unsigned flags;
    input_bytes in;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$O:convert", keywords, &data, &strip)) return NULL;
    if (strip_flags(strip, &flags) < 0) return NULL;
    qhzarn_converter *converter = qhzarn_converter_new(flags);
    if (converter == NULL) return PyErr_NoMemory();
    PyObject *out = NULL;
    if (input_open(data, "data", &in) == 0) {
        out = convert_into_bytes(converter, flags, in.bytes, in.size, 1);
        input_close(&in);
    }
    qhzarn_converter_free(converter);
    return out;
}

PyDoc_STRVAR(max_converted_size_doc,
             "max_converted_size($module, n, /)\n--\n\n"
             "The most bytes that a text of n bytes converts to (4 * n).\n\n"
             "Raises ValueError for a negative n and OverflowError when the size does not fit\n"
             "in the platform's size_t.");

static PyObject *max_converted_size(PyObject *Py_UNUSED(module), PyObject *arg)
{
    PyObject *index = PyNumber_Index(arg);
    if (index == NULL) return NULL;
    PyObject *zero = PyLong_FromLong(0);
    const int negative = zero == NULL ? -1 : PyObject_RichCompareBool(index, zero, Py_LT);
    Py_XDECREF(zero);
    if (negative != 0) {
        if (negative > 0) PyErr_Format(PyExc_ValueError, "n must not be negative, not %R", index);
        Py_DECREF(index);
        return NULL;
    }
    const size_t n = PyLong_AsSize_t(index);
    Py_DECREF(index);
    if (n == (size_t)-1 && PyErr_Occurred()) return NULL;
    const size_t most = qhzarn_max_converted_size(n);
    if (most == 0 && n > 0) return PyErr_Format(PyExc_OverflowError, "a text of %zu bytes is too long to convert", n);
    return PyLong_FromSize_t(most);
}

static PyMethodDef module_functions[] = {
    {"convert", (PyCFunction)(void (*)(void))convert, METH_VARARGS | METH_KEYWORDS, convert_doc},
    {"max_converted_size", max_converted_size, METH_O, max_converted_size_doc},
    {NULL, NULL, 0, NULL},
};

PyDoc_STRVAR(module_doc, "The converter from Qh315 text to Zarn text; use it through the package qhzarn.");

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    .m_name = "qhzarn._qhzarn",
    .m_doc = module_doc,
    .m_size = -1,
    .m_methods = module_functions,
};

PyMODINIT_FUNC PyInit__qhzarn(void)
{
    if (PyType_Ready(&converter_type) < 0) return NULL;
    PyObject *module = PyModule_Create(&module_def);
    if (module == NULL) return NULL;
    if (PyModule_AddType(module, &converter_type) < 0 ||
        PyModule_AddStringConstant(module, "__version__", qhzarn_version()) < 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
