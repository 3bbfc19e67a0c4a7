#!/usr/bin/env python3
"""Derives the golden data folder from description.json.

The golden data folder is the fixture that every end-to-end test of a locked
research Program rests on: the native research design and lineage stores, the
Program authority store, one training-trace file per measured Run and one
research evidence store per mission, all sealed so that the compiler accepts
them. This script derives every byte of it from the description file alone,
with its own small writers for canonical JSON, float text and the canonical
decimal text, and hashlib for SHA-256. It shares no code with the C++ project,
so a fault in the project's canonical text or sealing cannot hide in the
fixture: the project's data-folder generator must reproduce folder/ byte for
byte from the same description (tools/make-data-folder/description-format.md
states the format and every rule used here).

Run it from anywhere; it rewrites folder/ and expected-ids.txt beside itself
and prints a short summary:
    python3 testdata/golden-data-folder/derive.py

Other scripts may import it (import derive) and reuse the text helpers and the
derived records, for instance to derive the expected responses of the
compiler's operations on this folder.
"""

import hashlib
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

ZERO_SHA256 = "0" * 64

DESCRIPTION_SCHEMA = "quorvane.data_folder_description.v1"

DESIGN_STORE_FILE = "native-research-design-v1-store.json"
LINEAGE_STORE_FILE = "native-research-lineage-v1-store.json"
PROGRAM_STORE_FILE = "ai-research-program-authority-v1-store.json"
TRACE_FOLDER = "ai-search-training-traces-v1"
EVIDENCE_FOLDER = "research-evidence-v1"

DESIGN_STORE_SCHEMA = "quorvane.native_research_design_store.v1"
DESIGN_RECORD_SCHEMA = "quorvane.native_research_design_record.v1"
DESIGN_SCHEMA = "quorvane.native_research_design.v1"
BRANCH_SCHEMA = "quorvane.native_research_branch.v1"
LINEAGE_STORE_SCHEMA = "quorvane.native_research_lineage_store.v1"
LINEAGE_RECORD_SCHEMA = "quorvane.native_research_lineage_record.v1"
LINEAGE_RECEIPT_SCHEMA = "quorvane.native_research_lineage_receipt.v2"
PROOF_VERIFICATION_SCHEMA = "quorvane.local_proof_verification.v1"
PROGRAM_STORE_SCHEMA = "quorvane.ai_research_program_authority_store.v1"
PROGRAM_RECORD_SCHEMA = "quorvane.ai_research_program_authority_record.v1"
PROGRAM_SCHEMA = "quorvane.ai_research_program_authority.v1"
TRACE_SCHEMA = "quorvane.ai_search_training_trace.v1"
TRACE_ENGINE = "vesk_selected_training_return_trace_v1"
LEDGER_SCHEMA = "quorvane.research_evidence_ledger.v1"
COMMIT_SCHEMA = "quorvane.research_evidence_store_commit.v1"

# The ledger events a description may list, each filled from the measured
# branch that its Run ID names.
EVENT_TYPES = ("hypothesis_declared", "branch_proposed", "branch_measured", "branch_selected")

# ---------------------------------------------------------------------------
# Canonical text and fingerprints.
#
# Values are plain Python JSON values as json.load gives them: None, bool,
# int (an integer number), float (a number with a fraction or an exponent),
# str, list and dict. A dict is written either with its keys in ascending
# order of their UTF-8 bytes at every depth (sorted order) or in the order in
# which its keys were inserted (record order).
# ---------------------------------------------------------------------------


def sha256_hex(data):
    """The SHA-256 of a byte string as 64 lowercase hexadecimal digits."""
    return hashlib.sha256(data).hexdigest()


_SHORT_ESCAPES = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\t": "\\t",
                  "\n": "\\n", "\f": "\\f", "\r": "\\r"}


def json_string(text):
    """A text as a JSON string: the quotation mark, the backslash and the
    bytes below 0x20 are escaped (the five short escapes, else \\u00xx in
    lower case); everything else, "/", 0x7F and non-ASCII included, is raw."""
    out = ['"']
    for ch in text:
        if ch in _SHORT_ESCAPES:
            out.append(_SHORT_ESCAPES[ch])
        elif ord(ch) < 0x20:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def shortest_digits(x):
    """The shortest decimal digits d1..dk (no leading or trailing zero) that
    read back as the finite, positive double x, and the decimal exponent E of
    d1, so that x = d1.d2...dk times 10 to the power E. Python's repr picks
    exactly these digits (the shortest round trip, the nearest one on a tie);
    only its notation is discarded here."""
    text = repr(x)
    mantissa, _, exponent = text.partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = whole + fraction
    # digits times 10^scale is the value.
    scale = (int(exponent) if exponent else 0) - len(fraction)
    stripped = digits.lstrip("0")
    trimmed = stripped.rstrip("0")
    scale += len(stripped) - len(trimmed)
    return trimmed, scale + len(trimmed) - 1


def float_text(x):
    """The float text of a finite double: 0.0 and -0.0 for the zeros; plain
    notation for 1e-5 <= |x| < 1e16 (whole numbers end in ".0"); otherwise
    the digits with an exponent that always carries its sign (1e+16, 1.5e-7)."""
    x = float(x)
    if x != x or x in (float("inf"), float("-inf")):
        return "null"
    if x == 0.0:
        return "-0.0" if repr(x).startswith("-") else "0.0"
    sign = "-" if x < 0 else ""
    digits, exp = shortest_digits(abs(x))
    k = len(digits)
    if -5 <= exp <= 15:
        if k - 1 <= exp:
            body = digits + "0" * (exp - k + 1) + ".0"
        elif exp >= 0:
            body = digits[:exp + 1] + "." + digits[exp + 1:]
        else:
            body = "0." + "0" * (-exp - 1) + digits
    else:
        body = digits[0]
        if k >= 2:
            body += "." + digits[1:]
        body += "e" + ("+" if exp > 0 else "-") + str(abs(exp))
    text = sign + body
    assert float(text) == x, (x, text)
    return text


def canonical_decimal_text(x):
    """The canonical decimal text of a finite double: the exact value rounded
    to 12 fractional digits, ties to an even 12th digit, written with the
    integer part in full and a "-" for every negative value, even when it
    rounds to zero; both zeros give 0.000000000000."""
    x = float(x)
    if x == 0.0:
        return "0.000000000000"
    numerator, denominator = abs(x).as_integer_ratio()
    quotient, remainder = divmod(numerator * 10 ** 12, denominator)
    if 2 * remainder > denominator or (2 * remainder == denominator and quotient % 2 == 1):
        quotient += 1
    whole, fraction = divmod(quotient, 10 ** 12)
    return ("-" if x < 0 else "") + str(whole) + "." + "%012d" % fraction


def json_text(value, sort_keys):
    """The compact canonical JSON text of a value: no whitespace, integers in
    plain decimal, floats in float text, texts by json_string; object keys in
    ascending UTF-8 byte order when sort_keys, else in insertion order."""
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return float_text(value)
    if isinstance(value, str):
        return json_string(value)
    if isinstance(value, list):
        return "[" + ",".join(json_text(item, sort_keys) for item in value) + "]"
    if isinstance(value, dict):
        keys = sorted(value, key=utf8) if sort_keys else list(value)
        return "{" + ",".join(json_string(key) + ":" + json_text(value[key], sort_keys)
                              for key in keys) + "}"
    raise TypeError("not a JSON value: %r" % (value,))


def utf8(text):
    return text.encode("utf-8")


def sorted_text(value):
    """The sorted-order canonical JSON bytes of a value."""
    return utf8(json_text(value, True))


def record_text(value):
    """The record-order canonical JSON bytes of a value built in record order."""
    return utf8(json_text(value, False))


def sorted_key_fingerprint(value):
    return sha256_hex(sorted_text(value))


def record_fingerprint(value):
    return sha256_hex(record_text(value))


def content_id(prefix, fingerprint):
    """A content-addressed identifier: the prefix and the first 16 digits of
    the fingerprint in upper case."""
    return prefix + fingerprint[:16].upper()


def sorted_map(mapping):
    """A text-to-text map with its keys in ascending byte order, as ledger
    event metadata is written even inside record-order text."""
    return {key: mapping[key] for key in sorted(mapping, key=utf8)}


def training_return_series_fingerprint(returns):
    """The fingerprint of a return series: the compact JSON list of the
    canonical decimal texts of its values, as JSON strings."""
    return sha256_hex(record_text([canonical_decimal_text(v) for v in returns]))


# ---------------------------------------------------------------------------
# Reading the description. Every object of it holds exactly its listed keys.
# ---------------------------------------------------------------------------


# The shape of each description object: key to kind. A key whose kind is a
# dict holds an object of that shape, a list of one shape a list of such
# objects. Kinds: "text", "name", "time" (JSON strings), "fp" (64 lowercase
# hex digits), "integer" (an unsigned JSON integer), "float" (any number),
# "floats", "integers", "names" (lists of those), "text?" (text or null),
# "any" (any JSON value).
DATASET = {"datasetId": "text", "fingerprintSha256": "fp", "barCount": "integer",
           "generator": "text"}
PROOF_CONTRACT = {"schema": "text", "proofContractFingerprintSha256": "fp", "dataset": DATASET}
TRACE = {"strategyName": "text", "trainingScopeFingerprintSha256": "fp",
         "candidateUniverseFingerprintSha256": "fp", "selectedCandidateFingerprintSha256": "fp",
         "returnSeriesMethod": "text", "rawInnerTrialCount": "integer",
         "innerEffectiveTrialCount": "float", "innerEffectiveTrialCountMethod": "text",
         "alignedTrainingReturns": "floats", "statement": "text", "limitation": "text"}
MEASUREMENT = {"runId": "text", "researchMissionId": "text", "proofKey": "text",
               "researchEvidenceReceiptSha256": "fp", "trace": TRACE}
BRANCH = {"branchKey": "text", "parentBranchKey": "text?", "family": "text",
          "seed": "integer", "hypothesis": "text", "falsifier": "text", "actor": "text",
          "disposition": "text"}
MEASURED_BRANCH = dict(BRANCH, measurement=MEASUREMENT)
PRUNED_BRANCH = dict(BRANCH, pruneReason="text", pruneEvidence="text")
LINEAGE = {"missionId": "text", "missionFingerprintSha256": "fp",
           "plannerReceiptFingerprintSha256": "any", "conclusion": "any", "recordedAt": "time"}
DESIGN = {"name": "name", "createdAt": "time", "proofProfile": "text", "objective": "any",
          "actor": "text", "asset": "text", "timeframe": "text", "selectionRule": "any",
          "catalogFingerprintSha256": "fp", "proofContract": PROOF_CONTRACT, "budget": "any",
          "researchMission": "any", "branches": None, "lineage": LINEAGE}
HEADER = {"objective": "text", "datasetFingerprintSha256": "fp", "protocolVersion": "text",
          "createdAt": "time", "actor": "text"}
EVENT = {"eventType": "text", "runId": "text", "occurredAt": "time", "actor": "text"}
EVIDENCE_STORE = {"missionId": "text", "header": HEADER, "events": [EVENT],
                  "commitEventCounts": "integers"}
NOMINATION = {"design": "name", "branchKey": "text"}
PROGRAM = {"name": "name", "objective": "text", "actor": "text", "minimumPairOverlap": "integer",
           "reviewNomination": None, "designs": "names", "lockedAt": "time",
           "designStoreFingerprintSha256AtLock": "fp", "lineageStoreFingerprintSha256AtLock": "fp"}
DESCRIPTION = {"schema": "text", "designs": None, "evidenceStores": [EVIDENCE_STORE],
               "programs": None}


def is_integer(value):
    return isinstance(value, int) and not isinstance(value, bool) and 0 <= value < 2 ** 64


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def is_fp(value):
    return isinstance(value, str) and len(value) == 64 and all(c in "0123456789abcdef"
                                                               for c in value)


KIND_TESTS = {
    "text": lambda v: isinstance(v, str), "name": lambda v: isinstance(v, str),
    "time": lambda v: isinstance(v, str), "text?": lambda v: v is None or isinstance(v, str),
    "fp": is_fp, "integer": is_integer, "float": is_number, "any": lambda v: True,
    "floats": lambda v: isinstance(v, list) and all(is_number(x) for x in v),
    "integers": lambda v: isinstance(v, list) and all(is_integer(x) for x in v),
    "names": lambda v: isinstance(v, list) and all(isinstance(x, str) for x in v),
}


def take(obj, where, shape, optional=()):
    """Checks that obj holds exactly the keys of shape (those in optional may
    be missing) and that each value has its kind; nested shapes are checked
    in turn. A kind of None is left to the caller."""
    assert isinstance(obj, dict), where + " must be an object"
    missing = [key for key in shape if key not in obj and key not in optional]
    extra = [key for key in obj if key not in shape]
    assert not missing and not extra, (where, "missing", missing, "unknown", extra)
    for key, value in obj.items():
        kind = shape[key]
        if isinstance(kind, dict):
            take(value, where + "." + key, kind)
        elif isinstance(kind, list):
            assert isinstance(value, list), where + "." + key + " must be a list"
            for item in value:
                take(item, where + "." + key, kind[0])
        elif kind is not None:
            assert KIND_TESTS[kind](value), where + "." + key + " must be " + kind
    return obj


def read_description(path):
    """Reads and checks a description: every object holds exactly its keys,
    each of its kind, and the references of check_references hold."""
    with open(path, "rb") as file:
        description = json.loads(file.read().decode("utf-8"))
    take(description, "description", DESCRIPTION, optional=("programs",))
    assert description["schema"] == DESCRIPTION_SCHEMA, "unknown description schema"
    assert isinstance(description["designs"], list)
    for design in description["designs"]:
        take(design, "design", DESIGN)
        assert isinstance(design["branches"], list)
        for branch in design["branches"]:
            pruned = branch.get("disposition") == "prune_before_backtest"
            take(branch, "branch", PRUNED_BRANCH if pruned else MEASURED_BRANCH)
            assert pruned or branch["disposition"] == "measure", "unknown disposition"
    programs = description.get("programs", [])
    assert isinstance(programs, list)
    for program in programs:
        take(program, "program", PROGRAM)
        if program["reviewNomination"] is not None:
            take(program["reviewNomination"], "reviewNomination", NOMINATION)
    check_references(description)
    return description


def check_references(description):
    """What the derivation itself relies on: unique names and Run IDs, branch
    keys in order with parents inside their Design, every measured Run in the
    evidence store of its mission, commits that seal growing prefixes of all
    events, and Programs over known Designs."""
    names = [d["name"] for d in description["designs"]]
    assert len(set(names)) == len(names), "design names must be unique"
    missions = {s["missionId"]: s for s in description["evidenceStores"]}
    assert len(missions) == len(description["evidenceStores"]), "one store per mission"
    run_missions = {}
    for design in description["designs"]:
        keys = [b["branchKey"] for b in design["branches"]]
        assert [utf8(k) for k in keys] == sorted(set(utf8(k) for k in keys)), \
            "branch keys must be strictly ascending by their bytes"
        for branch in design["branches"]:
            parent = branch["parentBranchKey"]
            assert parent is None or (parent in keys and parent != branch["branchKey"])
            if "measurement" in branch:
                measurement = branch["measurement"]
                assert measurement["runId"] not in run_missions, "Run IDs must be unique"
                assert measurement["researchMissionId"] in missions, "mission without store"
                run_missions[measurement["runId"]] = measurement["researchMissionId"]
    for store in description["evidenceStores"]:
        for event in store["events"]:
            assert event["eventType"] in EVENT_TYPES, event["eventType"]
            assert run_missions.get(event["runId"]) == store["missionId"], \
                "an event must name a Run of its store's mission"
        counts = store["commitEventCounts"]
        assert counts and counts == sorted(set(counts)) and counts[-1] == len(store["events"]), \
            "commits must seal strictly growing prefixes, the last one all events"
    program_names = [p["name"] for p in description.get("programs", [])]
    assert len(set(program_names)) == len(program_names), "program names must be unique"
    for program in description.get("programs", []):
        assert program["designs"] and len(set(program["designs"])) == len(program["designs"])
        assert all(name in names for name in program["designs"]), "unknown design"
        nomination = program["reviewNomination"]
        assert nomination is None or nomination["design"] in program["designs"]


# ---------------------------------------------------------------------------
# The derived records. Stored documents are built as dicts and written in
# sorted order, so their key order here carries no meaning; ledger and commit
# records are built in record order, which is their written order.
# ---------------------------------------------------------------------------


class Measured:
    """One measured branch: its Run, the Design and branch it belongs to, and
    its training trace (the stored 29-key record and its two fingerprints)."""

    def __init__(self, design, branch, measurement):
        self.design = design          # the DerivedDesign
        self.branch = branch          # the stored branch object
        self.measurement = measurement
        self.run_id = measurement["runId"]
        self.trace = None
        self.trace_file = None        # path below the data folder


class DerivedDesign:
    def __init__(self, description):
        self.description = description
        self.name = description["name"]
        self.design = None            # the stored Design
        self.record = None            # the stored design record
        self.branches = []            # the stored branches, in Design order
        self.measured = []            # Measured, in Design order
        self.lineage_record = None    # the stored lineage record


class DerivedEvidenceStore:
    def __init__(self, mission_id):
        self.mission_id = mission_id
        self.folder = None            # path below the data folder
        self.header = None
        self.events = []              # the stored events, record order
        self.ledgers = []             # one snapshot ledger per commit
        self.commits = []             # the stored commits, record order
        self.commit_files = []
        self.snapshot_files = []


class DerivedProgram:
    def __init__(self, description):
        self.description = description
        self.name = description["name"]
        self.designs = []             # DerivedDesign, in designId order
        self.program = None
        self.record = None


class DataFolder:
    """Everything derived from one description: the files (path below the
    data folder to bytes) and the records they hold."""

    def __init__(self):
        self.files = {}
        self.designs = []             # DerivedDesign, in designId order
        self.measured = {}            # Run ID to Measured
        self.evidence_stores = []     # DerivedEvidenceStore, in description order
        self.programs = []            # DerivedProgram, in researchProgramId order
        self.design_store = None
        self.lineage_store = None
        self.program_store = None


# The four flags that every policy of the stores holds false, last.
NO_PUBLISHING = ("exportEnabled", "publishEnabled", "tradingViewNavigationEnabled",
                 "brokerActionsEnabled")


def flags(true_keys, false_keys):
    """A policy object: the keys that must be true, then those that must be false."""
    return dict({key: True for key in true_keys}, **{key: False for key in false_keys})


def content_addressed(body, id_key, prefix, fingerprint=None):
    """A copy of body with its fingerprintSha256 (the sorted fingerprint of
    the body unless given) and the ID derived from it under id_key."""
    fingerprint = fingerprint or sorted_key_fingerprint(body)
    sealed = dict(body)
    sealed["fingerprintSha256"] = fingerprint
    sealed[id_key] = content_id(prefix, fingerprint)
    return sealed


def branch_registry_entry(branch):
    """The ten-key registry form of a branch; it is also the branch as the
    Program authority store holds it."""
    return {key: branch[key] for key in (
        "branchId", "branchKey", "parentBranchKey", "hypothesisFingerprintSha256",
        "branchFingerprintSha256", "executionFingerprintSha256", "family", "seed",
        "actor", "disposition")}


def derive_branch(described, asset, timeframe):
    """A native branch: hypothesis, execution and branch fingerprints, the
    branch and hypothesis IDs derived from them, and its state."""
    pruned = described["disposition"] == "prune_before_backtest"
    hypothesis_fp = sorted_key_fingerprint(
        {"hypothesis": described["hypothesis"], "falsifier": described["falsifier"]})
    execution_fp = sorted_key_fingerprint(
        {"source": "native", "family": described["family"], "seed": described["seed"],
         "asset": asset, "timeframe": timeframe})
    body = {
        "schema": BRANCH_SCHEMA,
        "branchKey": described["branchKey"],
        "parentBranchKey": described["parentBranchKey"],
        "family": described["family"],
        "seed": described["seed"],
        "hypothesis": described["hypothesis"],
        "falsifier": described["falsifier"],
        "disposition": described["disposition"],
        "pruneReason": described["pruneReason"] if pruned else None,
        "pruneEvidence": described["pruneEvidence"] if pruned else None,
        "actor": described["actor"],
        "hypothesisFingerprintSha256": hypothesis_fp,
        "executionFingerprintSha256": execution_fp,
    }
    branch_fp = sorted_key_fingerprint(body)
    branch = dict(body)
    branch["branchFingerprintSha256"] = branch_fp
    branch["branchId"] = content_id("NRB-", branch_fp)
    branch["hypothesisId"] = content_id("NRH-", hypothesis_fp)
    branch["state"] = "pruned_before_backtest" if pruned else "proposed"
    return branch


def derive_design(described):
    """A native Design and its design record."""
    derived = DerivedDesign(described)
    asset, timeframe = described["asset"], described["timeframe"]
    derived.branches = [derive_branch(b, asset, timeframe) for b in described["branches"]]
    branch_count = len(derived.branches)
    measured_count = sum(1 for b in derived.branches if b["disposition"] == "measure")
    contract = described["proofContract"]
    dataset = contract["dataset"]
    body = {
        "schema": DESIGN_SCHEMA,
        "objective": described["objective"],
        "actor": described["actor"],
        "asset": asset,
        "timeframe": timeframe,
        "selectionRule": described["selectionRule"],
        "completenessAttestation": {"allConsideredBranchesDeclared": True,
                                    "attestedBy": described["actor"]},
        "catalog": {"fingerprintSha256": described["catalogFingerprintSha256"]},
        "proofContract": {
            "schema": contract["schema"],
            "status": "bound",
            "sourceKind": "native",
            "executionReady": True,
            "createsRun": False,
            "opensHoldout": False,
            "writesLedger": False,
            "proofContractFingerprintSha256": contract["proofContractFingerprintSha256"],
            "dataset": {
                "datasetId": dataset["datasetId"],
                "fingerprintSha256": dataset["fingerprintSha256"],
                "asset": asset,
                "timeframe": timeframe,
                "barCount": dataset["barCount"],
                "generator": dataset["generator"],
            },
            "protocol": {"holdoutSealedUntilSelection": True, "holdoutUsedForSelection": False},
        },
        "budget": described["budget"],
        "trialAccounting": {"rawTrialCount": branch_count,
                            "plannedMeasurementCount": measured_count,
                            "prunedBeforeBacktestCount": branch_count - measured_count},
        "branches": derived.branches,
        "researchMission": described["researchMission"],
        "policy": flags(("designOnly", "allBranchesLockedBeforeFirstProof",
                         "prunedBranchesCannotBeExecuted"),
                        ("createsRun", "opensHoldout", "writesLedger",
                         "postHoldoutReviewBranchSelectionAllowed", "holdoutUsedForSelection",
                         "adaptiveRetuningFromHoldout") + NO_PUBLISHING),
    }
    design = content_addressed(body, "designId", "ANR-")
    design["proofProfile"] = described["proofProfile"]
    design["createdAt"] = described["createdAt"]
    derived.design = design
    record = {
        "schema": DESIGN_RECORD_SCHEMA,
        "designId": design["designId"],
        "designFingerprintSha256": design["fingerprintSha256"],
        "catalogFingerprintSha256": described["catalogFingerprintSha256"],
        "lockedAt": described["createdAt"],
        "design": design,
    }
    record["recordFingerprintSha256"] = sorted_key_fingerprint(record)
    derived.record = record
    for described_branch, branch in zip(described["branches"], derived.branches):
        if branch["disposition"] == "measure":
            derived.measured.append(Measured(derived, branch, described_branch["measurement"]))
    return derived


def derive_trace(measured):
    """The training trace of one measured Run: the 29-key record sealed by its
    return-series fingerprint and its body fingerprint, written as the sorted
    canonical JSON of the record (floats in float text)."""
    described = measured.measurement["trace"]
    dataset = measured.design.description["proofContract"]["dataset"]
    returns = [float(v) for v in described["alignedTrainingReturns"]]
    trace = {
        "schema": TRACE_SCHEMA,
        "engine": TRACE_ENGINE,
        "status": "complete",
        "researchMissionId": measured.measurement["researchMissionId"],
        "runId": measured.run_id,
        "proofKey": measured.measurement["proofKey"],
        "sourceKind": "native",
        "strategyName": described["strategyName"],
        "proofDatasetFingerprintSha256": dataset["fingerprintSha256"],
        "trainingScopeFingerprintSha256": described["trainingScopeFingerprintSha256"],
        "candidateUniverseFingerprintSha256": described["candidateUniverseFingerprintSha256"],
        "selectedCandidateFingerprintSha256": described["selectedCandidateFingerprintSha256"],
        "researchEvidenceReceiptSha256": measured.measurement["researchEvidenceReceiptSha256"],
        "returnSeriesMethod": described["returnSeriesMethod"],
        "observationCount": len(returns),
        "rawInnerTrialCount": described["rawInnerTrialCount"],
        "measuredInnerTrialCount": described["rawInnerTrialCount"],
        "innerEffectiveTrialCount": float(described["innerEffectiveTrialCount"]),
        "innerEffectiveTrialCountStatus": "complete",
        "innerEffectiveTrialCountMethod": described["innerEffectiveTrialCountMethod"],
        "alignedTrainingReturns": returns,
        "trainingReturnSeriesFingerprintSha256": training_return_series_fingerprint(returns),
        "canonicalDecimalPlaces": 12,
        "eligibleForAiSearchTrialRegister": True,
        "trainingOnly": True,
        "holdoutUsedForSelection": False,
        "statement": described["statement"],
        "limitation": described["limitation"],
        "receiptFingerprintSha256": "",
    }
    trace["receiptFingerprintSha256"] = trace_body_fingerprint(trace)
    measured.trace = trace
    measured.trace_file = TRACE_FOLDER + "/" + sha256_hex(utf8(measured.run_id)) + ".json"


def trace_body_fingerprint(trace):
    """The body fingerprint of a trace: its 29 keys in sorted order with the
    receipt fingerprint blank and both float-bearing keys as canonical decimal
    texts in JSON strings."""
    body = dict(trace)
    body["receiptFingerprintSha256"] = ""
    body["alignedTrainingReturns"] = [canonical_decimal_text(v)
                                      for v in trace["alignedTrainingReturns"]]
    count = trace["innerEffectiveTrialCount"]
    body["innerEffectiveTrialCount"] = None if count is None else canonical_decimal_text(count)
    return sorted_key_fingerprint(body)


def derive_lineage(derived):
    """The lineage record of one Design: one lineage branch per Design branch
    in Design order, the receipt sealed and identified, the record sealed."""
    described = derived.description
    dataset = described["proofContract"]["dataset"]
    measured_by_key = {m.branch["branchKey"]: m for m in derived.measured}
    branches = []
    for branch in derived.branches:
        entry = {key: branch[key] for key in (
            "branchKey", "branchId", "parentBranchKey", "hypothesisFingerprintSha256",
            "executionFingerprintSha256", "family", "seed", "actor", "disposition")}
        if branch["disposition"] == "prune_before_backtest":
            entry.update(state="pruned_before_backtest", runId=None, identityVerified=False,
                         proofReceiptVerified=False, pruneReason=branch["pruneReason"],
                         pruneEvidence=branch["pruneEvidence"])
        else:
            measurement = measured_by_key[branch["branchKey"]].measurement
            proof_verification = {
                "schema": PROOF_VERIFICATION_SCHEMA,
                "runId": measurement["runId"],
                "status": "verified",
                "consistent": True,
                "verified": True,
                "safeToReadMetrics": True,
                "identity": {"sourceKind": "native", "datasetId": dataset["datasetId"]},
                "receipts": {"researchEvidenceReceiptSha256":
                             measurement["researchEvidenceReceiptSha256"]},
                "effects": {"createsRun": False, "opensHoldout": False, "writesLedger": False,
                            "changesRoute": False, "runChanged": False,
                            "ledgerChanged": False, "routeChanged": False},
            }
            entry.update(
                state="completed", runId=measurement["runId"], identityVerified=True,
                proofReceiptVerified=True, datasetId=dataset["datasetId"],
                datasetFingerprintSha256=dataset["fingerprintSha256"],
                researchEvidenceReceiptSha256=measurement["researchEvidenceReceiptSha256"],
                veskResearchMissionId=measurement["researchMissionId"],
                runFingerprint=measurement["proofKey"],
                proofVerificationFingerprintSha256=sorted_key_fingerprint(proof_verification),
                proofVerification=proof_verification)
        branches.append(entry)
    branch_count = len(branches)
    measured_count = len(derived.measured)
    lineage = described["lineage"]
    body = {
        "schema": LINEAGE_RECEIPT_SCHEMA,
        "designId": derived.design["designId"],
        "designFingerprintSha256": derived.design["fingerprintSha256"],
        "missionId": lineage["missionId"],
        "missionFingerprintSha256": lineage["missionFingerprintSha256"],
        "proofContractFingerprintSha256":
            described["proofContract"]["proofContractFingerprintSha256"],
        "dataset": {"datasetId": dataset["datasetId"],
                    "fingerprintSha256": dataset["fingerprintSha256"]},
        "trialAccounting": {
            "rawTrialCount": branch_count,
            "plannedMeasurementCount": measured_count,
            "prunedBeforeBacktestCount": branch_count - measured_count,
            "completedProofCount": measured_count,
            "identityVerifiedProofCount": measured_count,
            "proofReceiptVerifiedProofCount": measured_count,
        },
        "branches": branches,
        "plannerReceiptFingerprintSha256": lineage["plannerReceiptFingerprintSha256"],
        "conclusion": lineage["conclusion"],
        "policy": flags(("evidenceOnly", "proofReceiptRequiredBeforeMetrics"),
                        ("holdoutUsedForSelection", "adaptiveRetuningFromHoldout")
                        + NO_PUBLISHING),
    }
    receipt = content_addressed(body, "lineageReceiptId", "NRL-")
    record = {
        "schema": LINEAGE_RECORD_SCHEMA,
        "lineageReceiptId": receipt["lineageReceiptId"],
        "lineageFingerprintSha256": receipt["fingerprintSha256"],
        "designId": derived.design["designId"],
        "missionId": lineage["missionId"],
        "recordedAt": lineage["recordedAt"],
        "receipt": receipt,
    }
    record["recordFingerprintSha256"] = sorted_key_fingerprint(record)
    derived.lineage_record = record


def derive_store(schema, records):
    """A store document: schema, version 1, the records, and the fingerprint
    of the store cut to those three keys."""
    store = {"schema": schema, "version": 1, "records": records}
    store["storeFingerprintSha256"] = sorted_key_fingerprint(store)
    return store


def ledger_event(sequence, previous, described, measured):
    """One ledger event in record order, its payload filled from the measured
    branch that its Run ID names."""
    event_type = described["eventType"]
    branch_event = event_type != "hypothesis_declared"
    trace = measured.trace
    metadata = {}
    if event_type == "branch_selected":
        metadata = sorted_map({
            "aiSearchTrainingTraceReceiptSha256": trace["receiptFingerprintSha256"],
            "researchEvidenceReceiptSha256": trace["researchEvidenceReceiptSha256"],
            "candidateUniverseFingerprintSha256": trace["candidateUniverseFingerprintSha256"],
            "aiSearchProofDatasetFingerprintSha256": trace["proofDatasetFingerprintSha256"],
            "aiSearchTrainingScopeFingerprintSha256": trace["trainingScopeFingerprintSha256"],
            "aiSearchTrainingReturnSeriesFingerprintSha256":
                trace["trainingReturnSeriesFingerprintSha256"],
            "aiSearchTrainingObservationCount": str(trace["observationCount"]),
        })
    with_run = event_type in ("branch_measured", "branch_selected")
    payload = {
        "eventType": event_type,
        "occurredAt": described["occurredAt"],
        "actor": described["actor"],
        "hypothesisId": measured.branch["hypothesisId"],
        "branchId": measured.branch["branchId"] if branch_event else None,
        "parentBranchId": None,
        "candidateFingerprintSha256":
            trace["selectedCandidateFingerprintSha256"] if branch_event else None,
        "runId": measured.run_id if with_run else None,
        "proofKey": trace["proofKey"] if with_run else None,
        "reason": None,
        "metadata": metadata,
    }
    payload_fp = record_fingerprint(payload)
    event_fp = record_fingerprint({
        "schema": LEDGER_SCHEMA,
        "sequence": sequence,
        "previousEventSha256": previous,
        "payloadFingerprintSha256": payload_fp,
        "payload": payload,
    })
    event = {"sequence": sequence, "previousEventSha256": previous,
             "payloadFingerprintSha256": payload_fp, "eventFingerprintSha256": event_fp}
    event.update(payload)
    return event


def derive_evidence_store(described, measured_by_run, files):
    """One mission's evidence store: the hash-chained events, one snapshot
    ledger per commit (each holding a prefix of the events), and the commits
    chained from 64 zeros, each file named by its ordinal and fingerprint."""
    store = DerivedEvidenceStore(described["missionId"])
    store.folder = EVIDENCE_FOLDER + "/mission-" + sha256_hex(utf8(store.mission_id))
    header = {"missionId": store.mission_id}
    for key in ("objective", "datasetFingerprintSha256", "protocolVersion", "createdAt", "actor"):
        header[key] = described["header"][key]
    store.header = header
    header_fp = record_fingerprint(header)
    previous = ZERO_SHA256
    for sequence, event in enumerate(described["events"], start=1):
        stored = ledger_event(sequence, previous, event, measured_by_run[event["runId"]])
        store.events.append(stored)
        previous = stored["eventFingerprintSha256"]
    previous_commit = ZERO_SHA256
    for ordinal, count in enumerate(described["commitEventCounts"]):
        events = store.events[:count]
        head = events[-1]["eventFingerprintSha256"] if events else ZERO_SHA256
        ledger_fp = record_fingerprint({"schema": LEDGER_SCHEMA,
                                        "headerFingerprintSha256": header_fp,
                                        "eventCount": count, "headEventSha256": head})
        ledger = {"schema": LEDGER_SCHEMA, "header": header,
                  "headerFingerprintSha256": header_fp, "events": events,
                  "headEventSha256": head, "ledgerFingerprintSha256": ledger_fp}
        snapshot = record_text(ledger)
        content_fp = sha256_hex(snapshot)
        commit = {
            "schema": COMMIT_SCHEMA,
            "version": 1,
            "ordinal": ordinal,
            "missionId": store.mission_id,
            "headerFingerprintSha256": header_fp,
            "previousCommitFingerprintSha256": previous_commit,
            "snapshot": {"ordinal": ordinal, "eventCount": count,
                         "ledgerFingerprintSha256": ledger_fp,
                         "contentFingerprintSha256": content_fp},
        }
        commit["commitFingerprintSha256"] = record_fingerprint(commit)
        previous_commit = commit["commitFingerprintSha256"]
        snapshot_file = store.folder + "/snapshots/" + content_fp + ".json"
        commit_file = (store.folder + "/commits/" + "%012d" % ordinal + "-"
                       + commit["commitFingerprintSha256"] + ".json")
        files[snapshot_file] = snapshot
        files[commit_file] = record_text(commit)
        store.ledgers.append(ledger)
        store.commits.append(commit)
        store.snapshot_files.append(snapshot_file)
        store.commit_files.append(commit_file)
    return store


def program_design_entry(derived):
    """One Design as the Program authority store holds it (12 keys)."""
    design = derived.design
    dataset = design["proofContract"]["dataset"]
    counts = design["trialAccounting"]
    registry = [branch_registry_entry(b) for b in derived.branches]
    return {
        "designId": design["designId"],
        "designFingerprintSha256": design["fingerprintSha256"],
        "designLockedAt": derived.record["lockedAt"],
        "catalogFingerprintSha256": design["catalog"]["fingerprintSha256"],
        "proofProfile": design["proofProfile"],
        "dataset": dict(dataset),
        "proofContract": {"schema": design["proofContract"]["schema"],
                          "fingerprintSha256":
                              design["proofContract"]["proofContractFingerprintSha256"]},
        "rawBranchAttemptCount": counts["rawTrialCount"],
        "measuredBranchCount": counts["plannedMeasurementCount"],
        "prunedBeforeBacktestCount": counts["prunedBeforeBacktestCount"],
        "branchRegistryFingerprintSha256": sorted_key_fingerprint(registry),
        "branches": registry,
    }


def without_lock_time(entry):
    return {key: value for key, value in entry.items() if key != "designLockedAt"}


def derive_program(described, designs_by_name):
    """A Program authority record: the Program over its Designs in designId
    order, its registries, accounting, fingerprint and ID, and the record."""
    derived = DerivedProgram(described)
    derived.designs = sorted((designs_by_name[name] for name in described["designs"]),
                             key=lambda d: utf8(d.design["designId"]))
    entries = [program_design_entry(d) for d in derived.designs]
    global_registry = []
    for entry in entries:
        for branch in entry["branches"]:
            global_entry = dict(branch)
            global_entry["designId"] = entry["designId"]
            global_entry["designFingerprintSha256"] = entry["designFingerprintSha256"]
            global_registry.append(global_entry)
    nomination = described["reviewNomination"]
    if nomination is not None:
        nomination = {"designId": designs_by_name[nomination["design"]].design["designId"],
                      "branchKey": nomination["branchKey"]}
    first = entries[0]
    body = {
        "schema": PROGRAM_SCHEMA,
        "objective": described["objective"],
        "objectiveFingerprintSha256": sorted_key_fingerprint({"objective": described["objective"]}),
        "actor": described["actor"],
        "completenessAttestation": {"allDesignsDeclaredBeforeFirstProof": True,
                                    "allBranchSetsLockedBeforeFirstProof": True,
                                    "attestedBy": described["actor"]},
        "minimumPairOverlap": described["minimumPairOverlap"],
        "reviewNomination": nomination,
        "holdoutUsedForProgramSelection": False,
        "datasetFingerprintSha256": first["dataset"]["fingerprintSha256"],
        "proofContractFingerprintSha256": first["proofContract"]["fingerprintSha256"],
        "designCount": len(entries),
        "rawBranchAttemptCount": sum(e["rawBranchAttemptCount"] for e in entries),
        "measuredBranchCount": sum(e["measuredBranchCount"] for e in entries),
        "prunedBeforeBacktestCount": sum(e["prunedBeforeBacktestCount"] for e in entries),
        "designRegistryFingerprintSha256":
            sorted_key_fingerprint([without_lock_time(e) for e in entries]),
        "globalBranchRegistryFingerprintSha256": sorted_key_fingerprint(global_registry),
        "designs": entries,
        "policy": flags(("allDesignsLockedBeforeFirstProof", "allBranchSetsLockedBeforeFirstProof",
                         "lineagesAbsentAtLock"),
                        ("adaptiveDesignsAllowed", "holdoutUsedForProgramSelection", "createsRun",
                         "opensHoldout", "writesLedger") + NO_PUBLISHING),
    }
    # The Program fingerprint leaves the Designs' lock times out.
    contract = dict(body)
    contract["designs"] = [without_lock_time(e) for e in entries]
    program = content_addressed(body, "researchProgramId", "ARP-",
                                sorted_key_fingerprint(contract))
    record = {
        "schema": PROGRAM_RECORD_SCHEMA,
        "researchProgramId": program["researchProgramId"],
        "programFingerprintSha256": program["fingerprintSha256"],
        "lockedAt": described["lockedAt"],
        "designStoreFingerprintSha256AtLock": described["designStoreFingerprintSha256AtLock"],
        "lineageStoreFingerprintSha256AtLock": described["lineageStoreFingerprintSha256AtLock"],
        "program": program,
    }
    record["recordFingerprintSha256"] = sorted_key_fingerprint(record)
    derived.program = program
    derived.record = record
    return derived


def derive(description):
    """Derives the whole data folder from a description read by
    read_description."""
    folder = DataFolder()
    designs = [derive_design(d) for d in description["designs"]]
    folder.designs = sorted(designs, key=lambda d: utf8(d.design["designId"]))
    designs_by_name = {d.name: d for d in designs}
    for design in folder.designs:
        for measured in design.measured:
            derive_trace(measured)
            folder.measured[measured.run_id] = measured
            folder.files[measured.trace_file] = sorted_text(measured.trace)
        derive_lineage(design)

    folder.design_store = derive_store(DESIGN_STORE_SCHEMA, [d.record for d in folder.designs])
    lineages = sorted((d.lineage_record for d in folder.designs),
                      key=lambda r: utf8(r["lineageReceiptId"]))
    folder.lineage_store = derive_store(LINEAGE_STORE_SCHEMA, lineages)
    folder.files[DESIGN_STORE_FILE] = sorted_text(folder.design_store)
    folder.files[LINEAGE_STORE_FILE] = sorted_text(folder.lineage_store)

    for store in description["evidenceStores"]:
        folder.evidence_stores.append(
            derive_evidence_store(store, folder.measured, folder.files))

    if "programs" in description:
        programs = [derive_program(p, designs_by_name) for p in description["programs"]]
        folder.programs = sorted(programs, key=lambda p: utf8(p.program["researchProgramId"]))
        folder.program_store = derive_store(PROGRAM_STORE_SCHEMA,
                                            [p.record for p in folder.programs])
        folder.files[PROGRAM_STORE_FILE] = sorted_text(folder.program_store)
    return folder


# ---------------------------------------------------------------------------
# Writing.
# ---------------------------------------------------------------------------


def remove_tree(path):
    if not os.path.lexists(path):
        return
    for root, dirs, files in os.walk(path, topdown=False):
        for name in files:
            os.remove(os.path.join(root, name))
        for name in dirs:
            os.rmdir(os.path.join(root, name))
    os.rmdir(path)


def write_folder(folder, path):
    """Writes every file below path, which is removed first."""
    remove_tree(path)
    for relative, data in sorted(folder.files.items()):
        target = os.path.join(path, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as file:
            file.write(data)


# ---------------------------------------------------------------------------
# Self-check: the text helpers against worked values; then the folder as
# written, read back from disk: byte for byte the derived files, and every
# rule that rests on the description's values rather than on the derivation:
# the identity chains between Designs, lineages, traces, ledgers and
# Programs, the lock-time order, the shared series shape, the ledger order
# and the Program-wide uniqueness rules.
# ---------------------------------------------------------------------------


def check_text_helpers():
    floats = [(1.0, "1.0"), (100.0, "100.0"), (1e15, "1000000000000000.0"),
              (2.0 ** 53, "9007199254740992.0"), (12.34, "12.34"),
              (100 / 3, "33.333333333333336"), (0.5, "0.5"), (0.000012, "0.000012"),
              (1e-5, "0.00001"), (1e-6, "1e-6"), (0.000009, "9e-6"), (1.5e-7, "1.5e-7"),
              (1e16, "1e+16"), (1.5e16, "1.5e+16"), (2.0 ** 64, "1.8446744073709552e+19"),
              (1.7976931348623157e308, "1.7976931348623157e+308"), (5e-324, "5e-324"),
              (-2.5, "-2.5"), (-0.0, "-0.0"), (0.0, "0.0")]
    for value, text in floats:
        assert float_text(value) == text, (value, float_text(value), text)
    decimals = [(0.1, "0.100000000000"), (-0.0, "0.000000000000"),
                (0.0001220703125, "0.000122070312"), (0.0003662109375, "0.000366210938"),
                (-1e-13, "-0.000000000000"), (-6e-13, "-0.000000000001"),
                (7e-13, "0.000000000001"), (-0.5, "-0.500000000000"),
                (1e20, "100000000000000000000.000000000000"), (5e-324, "0.000000000000")]
    for value, text in decimals:
        assert canonical_decimal_text(value) == text, (value, canonical_decimal_text(value))
    assert json_string('a"\\\b\t\n\f\r\x0b\x1f/\x7f\u00e9') == \
        '"a\\"\\\\\\b\\t\\n\\f\\r\\u000b\\u001f/\x7f\u00e9"'
    assert json_text({"b": 1, "ab": [True, None], "abc": "x", "Z": 2.0}, True) == \
        '{"Z":2.0,"ab":[true,null],"abc":"x","b":1}'


def parse_instant(text):
    """Seconds since 1970 of an RFC 3339 date-time of the form
    YYYY-MM-DDTHH:MM:SS with Z or a +HH:MM / -HH:MM offset (the forms the
    description uses)."""
    date, time = text[:10], text[11:]
    year, month, day = int(date[0:4]), int(date[5:7]), int(date[8:10])
    hour, minute, second = int(time[0:2]), int(time[3:5]), int(time[6:8])
    zone = time[8:]
    assert (text[4], text[7], text[10], text[13], text[16]) == ("-", "-", "T", ":", ":"), text
    assert zone == "Z" or (len(zone) == 6 and zone[0] in "+-" and zone[3] == ":"), text
    offset = 0 if zone == "Z" else (1 if zone[0] == "+" else -1) * (
        int(zone[1:3]) * 3600 + int(zone[4:6]) * 60)
    # Days from 1970-01-01 to the date (proleptic Gregorian).
    y = year - (month <= 2)
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (month + (-3 if month > 2 else 9)) + 2) // 5 + day - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    days = era * 146097 + doe - 719468
    return days * 86400 + hour * 3600 + minute * 60 + second - offset


SENSITIVE_KEYS = {"token", "bearer", "secret", "endpoint", "password", "sessiontoken",
                  "authorization"}


def walk_keys(value):
    if isinstance(value, dict):
        for key, member in value.items():
            yield key
            yield from walk_keys(member)
    elif isinstance(value, list):
        for member in value:
            yield from walk_keys(member)


def read_tree(path):
    """Every file below path: its path relative to path, with "/", to its bytes."""
    files = {}
    for root, _, names in os.walk(path):
        for name in names:
            full = os.path.join(root, name)
            with open(full, "rb") as file:
                files[os.path.relpath(full, path).replace(os.sep, "/")] = file.read()
    return files


def check_folder(path, folder):
    written = read_tree(path)
    assert written == folder.files, "the folder differs from the derived files"
    docs = {name: json.loads(data.decode("utf-8")) for name, data in written.items()}

    # No float enters the three stores, so their text must also be Python's
    # own sorted compact dump; no key may look like a credential.
    for name in (DESIGN_STORE_FILE, LINEAGE_STORE_FILE, PROGRAM_STORE_FILE):
        if name in docs:
            assert written[name] == utf8(json.dumps(docs[name], sort_keys=True,
                                                    separators=(",", ":"), ensure_ascii=False))
            for key in walk_keys(docs[name]):
                assert key.replace("-", "").replace("_", "").lower() not in SENSITIVE_KEYS, key

    designs = {r["designId"]: r for r in docs[DESIGN_STORE_FILE]["records"]}
    lineage_records = docs[LINEAGE_STORE_FILE]["records"]
    lineages = {r["designId"]: r for r in lineage_records}
    assert len(lineages) == len(lineage_records) and set(lineages) == set(designs), \
        "one lineage per Design"
    ledgers = latest_ledgers(docs)
    for ledger in ledgers.values():
        check_ledger_order(ledger)
    for design_id, record in designs.items():
        check_design_chains(record, lineages[design_id], docs, ledgers)
    for record in docs.get(PROGRAM_STORE_FILE, {"records": []})["records"]:
        check_program(record, designs, lineages, docs)


def latest_ledgers(docs):
    """The ledger of each mission folder's last commit."""
    latest = {}
    for name in sorted(docs):
        parts = name.split("/")
        if parts[0] == EVIDENCE_FOLDER and parts[2] == "commits":
            latest[parts[1]] = docs[name]
    return {mission: docs["/".join([EVIDENCE_FOLDER, mission, "snapshots",
                                    commit["snapshot"]["contentFingerprintSha256"] + ".json"])]
            for mission, commit in latest.items()}


def check_ledger_order(ledger):
    """Each hypothesis declared once before it is named; each branch proposed,
    measured and selected in that order."""
    declared, states = set(), {}
    next_event = {None: "branch_proposed", "branch_proposed": "branch_measured",
                  "branch_measured": "branch_selected"}
    for event in ledger["events"]:
        if event["eventType"] == "hypothesis_declared":
            assert event["hypothesisId"] not in declared, "hypothesis declared twice"
            declared.add(event["hypothesisId"])
            continue
        assert event["hypothesisId"] in declared, "undeclared hypothesis"
        assert next_event.get(states.get(event["branchId"])) == event["eventType"], \
            "branch events out of order"
        states[event["branchId"]] = event["eventType"]


def check_design_chains(record, lineage, docs, ledgers):
    """The lineage names the Design, its proof contract and dataset, and
    repeats every branch; each measured branch chains through its trace and
    its mission's ledger: dataset (DS), evidence receipt (E), mission (V),
    Run (R), proof key (P), candidate (C) and the trace receipt that the
    selected event binds. The measured traces share one series shape."""
    design = record["design"]
    dataset = design["proofContract"]["dataset"]
    receipt = lineage["receipt"]
    assert (receipt["designId"], receipt["designFingerprintSha256"],
            receipt["proofContractFingerprintSha256"]) == (
        design["designId"], design["fingerprintSha256"],
        design["proofContract"]["proofContractFingerprintSha256"])
    assert receipt["dataset"] == {"datasetId": dataset["datasetId"],
                                  "fingerprintSha256": dataset["fingerprintSha256"]}
    assert receipt["missionId"].startswith("ARM-")
    branches = {b["branchKey"]: b for b in design["branches"]}
    assert len(receipt["branches"]) == len(branches)
    shapes = set()
    for entry in receipt["branches"]:
        branch = branches[entry["branchKey"]]
        assert all(entry[key] == branch[key] for key in (
            "branchId", "parentBranchKey", "hypothesisFingerprintSha256",
            "executionFingerprintSha256", "family", "seed", "actor", "disposition"))
        if entry["disposition"] != "measure":
            continue
        run_id = entry["runId"]
        proof = entry["proofVerification"]
        trace = docs[TRACE_FOLDER + "/" + sha256_hex(utf8(run_id)) + ".json"]
        ledger = ledgers["mission-" + sha256_hex(utf8(trace["researchMissionId"]))]
        selected = [e for e in ledger["events"]
                    if e["eventType"] == "branch_selected" and e["runId"] == run_id]
        assert len(selected) == 1, "exactly one selected event per Run"
        selected = selected[0]
        metadata = selected["metadata"]
        assert proof["runId"] == trace["runId"] == run_id                      # R
        assert entry["datasetId"] == proof["identity"]["datasetId"] == dataset["datasetId"]
        assert entry["datasetFingerprintSha256"] == dataset["fingerprintSha256"] == \
            trace["proofDatasetFingerprintSha256"] == \
            metadata["aiSearchProofDatasetFingerprintSha256"]                  # DS
        assert entry["researchEvidenceReceiptSha256"] == \
            proof["receipts"]["researchEvidenceReceiptSha256"] == \
            trace["researchEvidenceReceiptSha256"] == \
            metadata["researchEvidenceReceiptSha256"]                          # E
        assert entry["veskResearchMissionId"] == trace["researchMissionId"] == \
            ledger["header"]["missionId"]                                      # V
        assert entry["runFingerprint"] == trace["proofKey"] == selected["proofKey"]  # P
        assert metadata["aiSearchTrainingTraceReceiptSha256"] == trace["receiptFingerprintSha256"]
        assert (metadata["candidateUniverseFingerprintSha256"],
                metadata["aiSearchTrainingScopeFingerprintSha256"],
                metadata["aiSearchTrainingReturnSeriesFingerprintSha256"],
                metadata["aiSearchTrainingObservationCount"]) == (
            trace["candidateUniverseFingerprintSha256"], trace["trainingScopeFingerprintSha256"],
            trace["trainingReturnSeriesFingerprintSha256"], str(trace["observationCount"]))
        branch_events = [e for e in ledger["events"] if e["branchId"] == branch["branchId"]]
        assert selected in branch_events and all(                              # C
            e["candidateFingerprintSha256"] == trace["selectedCandidateFingerprintSha256"]
            for e in branch_events)
        assert sum(e["eventType"] == "branch_measured" and e["runId"] == run_id
                   and e["proofKey"] == trace["proofKey"] for e in branch_events) == 1
        check_trace(trace)
        shapes.add((trace["returnSeriesMethod"], trace["observationCount"]))
    assert len(shapes) == 1, "measured traces of one Design must share their series shape"


def check_trace(trace):
    returns = trace["alignedTrainingReturns"]
    assert 1 <= len(returns) <= 10000 and len(set(returns)) > 1, "returns must vary"
    for value in returns:
        assert value == 0.0 or 1e-5 <= abs(value) < 1e16, "a return's float text must be plain"
    assert 1.0 <= trace["innerEffectiveTrialCount"] <= trace["rawInnerTrialCount"] + 1e-9


def check_program(record, designs, lineages, docs):
    """A Program against the native Designs it copies, the lock-time order
    (Design lock <= Program lock < lineage record), and the Program-wide
    rules: distinct planner missions and execution fingerprints, at most 32
    branches, one return-series length L >= the minimum pair overlap, a
    measured nominated branch."""
    program = record["program"]
    assert program["researchProgramId"] == record["researchProgramId"] == content_id(
        "ARP-", program["fingerprintSha256"])
    assert 12 <= len(utf8(program["objective"])) <= 500
    assert 3 <= program["minimumPairOverlap"] <= 10000
    entries = program["designs"]
    ids = [utf8(e["designId"]) for e in entries]
    assert ids == sorted(set(ids)) and 1 <= len(ids) <= 8
    lock = parse_instant(record["lockedAt"])
    missions, executions, lengths = set(), [], set()
    for entry in entries:
        native = designs[entry["designId"]]
        design = native["design"]
        lineage = lineages[entry["designId"]]
        contract = design["proofContract"]
        counts = design["trialAccounting"]
        assert (entry["designFingerprintSha256"], entry["designLockedAt"],
                entry["catalogFingerprintSha256"], entry["proofProfile"], entry["dataset"],
                entry["proofContract"], entry["branches"], entry["rawBranchAttemptCount"],
                entry["measuredBranchCount"], entry["prunedBeforeBacktestCount"]) == (
            design["fingerprintSha256"], native["lockedAt"], design["catalog"]["fingerprintSha256"],
            design["proofProfile"], contract["dataset"],
            {"schema": contract["schema"],
             "fingerprintSha256": contract["proofContractFingerprintSha256"]},
            [branch_registry_entry(b) for b in design["branches"]], counts["rawTrialCount"],
            counts["plannedMeasurementCount"], counts["prunedBeforeBacktestCount"])
        assert (entry["dataset"]["fingerprintSha256"], entry["proofContract"]["fingerprintSha256"]) \
            == (program["datasetFingerprintSha256"], program["proofContractFingerprintSha256"])
        assert parse_instant(entry["designLockedAt"]) <= lock < \
            parse_instant(lineage["recordedAt"]), "lock times out of order"
        missions.add(lineage["missionId"])
        executions += [b["executionFingerprintSha256"] for b in entry["branches"]]
        lengths |= {len(docs[TRACE_FOLDER + "/" + sha256_hex(utf8(b["runId"])) + ".json"]
                        ["alignedTrainingReturns"])
                    for b in lineage["receipt"]["branches"] if b["disposition"] == "measure"}
    assert len(missions) == len(entries), "planner missions must differ"
    assert len(set(executions)) == len(executions) == program["rawBranchAttemptCount"] <= 32
    assert len(lengths) == 1 and program["minimumPairOverlap"] <= min(lengths)
    nomination = program["reviewNomination"]
    if nomination is not None:
        assert [b["disposition"] for e in entries if e["designId"] == nomination["designId"]
                for b in e["branches"] if b["branchKey"] == nomination["branchKey"]] == ["measure"]


# ---------------------------------------------------------------------------
# Summary and expected IDs.
# ---------------------------------------------------------------------------


def expected_ids(folder):
    lines = ["# Derived by derive.py from description.json; do not edit by hand.", ""]

    def add(label, value):
        lines.append("%-44s %s" % (label, value))

    add("design store storeFingerprintSha256", folder.design_store["storeFingerprintSha256"])
    add("lineage store storeFingerprintSha256", folder.lineage_store["storeFingerprintSha256"])
    if folder.program_store is not None:
        add("program store storeFingerprintSha256",
            folder.program_store["storeFingerprintSha256"])
    for program in folder.programs:
        lines.append("")
        add("program " + program.name, program.program["researchProgramId"])
        add("  fingerprintSha256", program.program["fingerprintSha256"])
        add("  recordFingerprintSha256", program.record["recordFingerprintSha256"])
        add("  designs", " ".join(d.design["designId"] for d in program.designs))
    for design in folder.designs:
        lines.append("")
        add("design " + design.name, design.design["designId"])
        add("  fingerprintSha256", design.design["fingerprintSha256"])
        add("  recordFingerprintSha256", design.record["recordFingerprintSha256"])
        receipt = design.lineage_record["receipt"]
        add("  lineageReceiptId", receipt["lineageReceiptId"])
        add("  lineageFingerprintSha256", receipt["fingerprintSha256"])
        add("  lineageRecordFingerprintSha256", design.lineage_record["recordFingerprintSha256"])
        for branch in design.branches:
            add("  branch " + branch["branchKey"], branch["branchId"] + " " + branch["hypothesisId"])
    for run_id, measured in sorted(folder.measured.items()):
        lines.append("")
        add("trace " + run_id, measured.trace_file)
        add("  receiptFingerprintSha256", measured.trace["receiptFingerprintSha256"])
        add("  trainingReturnSeriesFingerprintSha256",
            measured.trace["trainingReturnSeriesFingerprintSha256"])
    for store in folder.evidence_stores:
        lines.append("")
        add("evidence store " + store.mission_id, store.folder)
        for commit in store.commits:
            add("  commit %d" % commit["ordinal"], commit["commitFingerprintSha256"])
        add("  latest ledgerFingerprintSha256", store.ledgers[-1]["ledgerFingerprintSha256"])
    return "\n".join(lines) + "\n"


def main():
    check_text_helpers()
    description = read_description(os.path.join(HERE, "description.json"))
    folder = derive(description)
    path = os.path.join(HERE, "folder")
    write_folder(folder, path)
    check_folder(path, folder)
    with open(os.path.join(HERE, "expected-ids.txt"), "w", encoding="utf-8") as file:
        file.write(expected_ids(folder))
    for program in folder.programs:
        print("program", program.name, program.program["researchProgramId"],
              " ".join(d.design["designId"] for d in program.designs))
    for store, label in ((folder.design_store, "design"), (folder.lineage_store, "lineage"),
                         (folder.program_store, "program")):
        if store is not None:
            print(label, "store", store["storeFingerprintSha256"])


if __name__ == "__main__":
    main()
