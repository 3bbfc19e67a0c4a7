#!/usr/bin/env python3
"""Derives the expected responses of the compiler on the golden data folder.

The end-to-end tests run the finished program on a copy of folder/ (or a
variant of it), feed it one request on standard input and compare standard
output with a file of expected/, byte for byte. This script derives those
files from the stored documents of folder/ alone, recomputing every record
that a request recomputes: the training-trace verification, the trial
register of each Design with its effective-trial estimate and verification
receipt, the durable-trace register, the program register with its global
trial register and verification receipt, the register receipt, the
verification receipt, the archive and its entries, the archive verification
receipt and the response envelope. It shares no code with the C++ project:
the canonical text, float text and fingerprint helpers are those of
derive.py, the estimator's arithmetic is written out below in the order the
estimator fixes, and hashlib computes SHA-256.

The script follows the successful path of each operation, and the one
failure that a case needs (a missing training trace, which blocks its
Program in the archive). The checks it makes on the way are assertions: on
anything else it stops rather than guess.

Run it from anywhere; it rewrites expected/ beside itself:
    python3 testdata/golden-data-folder/derive_responses.py

expected/cases.txt names, for each case, the request file, the data folder
the program must see and the expected standard output (format in its header).
"""

import copy
import json
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import derive  # noqa: E402
from derive import (json_string, record_fingerprint, sha256_hex,  # noqa: E402
                    sorted_key_fingerprint, sorted_text, utf8)

FOLDER = os.path.join(HERE, "folder")
EXPECTED = os.path.join(HERE, "expected")

# Fixed texts of the records, with the lengths their rules state.
EFFECTIVE_TRIAL_ASSUMPTION = (
    "Candidate return vectors are aligned observations from one declared research universe; "
    "positive pairwise correlation is treated as shared search exposure.")
EFFECTIVE_TRIAL_LIMITATION = (
    "This v1 estimator is a transparent dependence adjustment, not a clustering theorem or proof "
    "of independent trials. Raw trial count remains authoritative and silent branches must be "
    "logged separately.")
TRIAL_REGISTER_POLICY = (
    "When pruned branches lack aligned return series, preserve rawMacroTrialCount for disclosure "
    "but do not treat the measured-only effective count as the complete research universe. Never "
    "add or multiply per-branch inner effective counts. A global or hierarchical effective count "
    "requires a separately versioned joint or censored-branch correction.")
TRIAL_REGISTER_ASSUMPTION = (
    "Every considered macro branch is declared before the first proof. Measured branches expose "
    "one aligned training-only selected-branch return series and one verified inner proof "
    "receipt. Pruned branches remain counted in the raw macro universe even though no return "
    "series exists for dependence estimation.")
TRIAL_REGISTER_LIMITATION = (
    "The measured macro effective count covers measured branches only. It cannot de-correlate "
    "pruned branches, cannot be added to inner proof effective counts, does not open or validate "
    "holdout data and does not prove future returns.")
TRACE_STATEMENT_VERIFIED = (
    "The trace body, return series and immutable ledger binding agree. The training returns are "
    "safe to use only inside the declared AI search trial register.")
DURABLE_STATEMENT = (
    "The compiler verified the immutable native design and lineage stores, derived every branch "
    "and Run ID from those archives, then loaded each measured training return series from its "
    "Run-bound Vesk trace. The complete declared macro search universe is safe to audit.")
DURABLE_LIMITATION = (
    "Complete search-universe accounting does not make unmeasured pruned branches statistically "
    "observable. If any branch was pruned before backtest, the global macro effective trial count "
    "remains unavailable. Inner effective counts are never added or multiplied, and this receipt "
    "cannot authorize promotion, publication or trading.")
PROGRAM_ASSUMPTION = (
    "Every Design and every branch set was locked before the first proof. Child trial registers "
    "are recomputed, share one dataset and proof contract, and expose aligned training-only "
    "return evidence. Executable fingerprints are unique across the complete program.")
PROGRAM_LIMITATION = (
    "This v1 register audits only a predeclared multi-Design batch. It does not authorize "
    "adaptive Designs after training or holdout review, does not rank branches, does not open or "
    "validate holdout data, and does not prove future returns.")
RECEIPT_STATEMENT = (
    "The compiler loaded one immutable Program authority, verified every current child Design and "
    "terminal lineage, reconstructed each training-only child register from Run-bound Vesk "
    "traces, and recomputed one global multi-Design trial register.")
RECEIPT_LIMITATION = (
    "This receipt audits only the predeclared training search universe. It does not rank Designs "
    "by performance, open holdout data, authorize export or publication, predict future returns, "
    "or place trades.")
BLOCKED_REASON = ("Program evidence is incomplete or inconsistent. Accounting and metrics are "
                  "blocked.")

STATED_LENGTHS = [  # (text, length, unit)
    (EFFECTIVE_TRIAL_ASSUMPTION, 154, "bytes"), (EFFECTIVE_TRIAL_LIMITATION, 199, "bytes"),
    (DURABLE_STATEMENT, 264, "bytes"), (DURABLE_LIMITATION, 327, "bytes"),
    (PROGRAM_ASSUMPTION, 258, "characters"), (PROGRAM_LIMITATION, 234, "characters"),
    (RECEIPT_STATEMENT, 241, "characters"), (RECEIPT_LIMITATION, 200, "characters"),
]

# The ten side-effect flags in their declared order; the engine records spell
# the fifth one with a small v.
SIDE_EFFECT_KEYS = ("createsRun", "opensHoldout", "writesLedger", "writesClipboard",
                    "opensTradingView", "publishesReport", "placesOrders", "usesNetwork",
                    "readsInputFiles", "writesFiles")
ENGINE_SIDE_EFFECT_KEYS = tuple("opensTradingview" if key == "opensTradingView" else key
                                for key in SIDE_EFFECT_KEYS)

WHITE_SPACE = ({chr(c) for c in range(0x09, 0x0E)} | {" ", "\u0085", "\u00a0", "\u1680"}
               | {chr(c) for c in range(0x2000, 0x200B)}
               | {"\u2028", "\u2029", "\u202f", "\u205f", "\u3000"})
IDENTITY_BYTES = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./:_")


class Failure(Exception):
    """A failure that a rule of the compiler specifies, with its text; only the
    failures that a case of this script reaches are raised."""


def flags(keys, true_keys=()):
    return {key: key in true_keys for key in keys}


def trim(text):
    start, end = 0, len(text)
    while start < end and text[start] in WHITE_SPACE:
        start += 1
    while end > start and text[end - 1] in WHITE_SPACE:
        end -= 1
    return text[start:end]


def is_lower_sha256(text):
    return isinstance(text, str) and re.fullmatch("[0-9a-f]{64}", text) is not None


def identity_text(text, bound):
    """The trimmed identity text; the folder holds only valid ones."""
    trimmed = trim(text)
    assert 1 <= len(utf8(trimmed)) <= bound and set(trimmed) <= IDENTITY_BYTES, text
    return trimmed


def sha256_text(text):
    """A SHA-256 text trimmed and lower-cased."""
    normal = trim(text).lower()
    assert is_lower_sha256(normal), text
    return normal


def record_seal(record, own_key):
    """The record with its own fingerprint set to the record-order fingerprint
    of the record while that field holds the empty text."""
    record[own_key] = ""
    record[own_key] = record_fingerprint(record)
    return record


def sorted_seal(record, own_key):
    """The same in sorted key order, as the Program runtime seals its records."""
    record[own_key] = ""
    record[own_key] = sorted_key_fingerprint(record)
    return record


# ---------------------------------------------------------------------------
# The effective-trial estimator. Every step keeps the order that the estimator
# fixes: the pairs (i, j) with i < j ascending, each mean summed in index
# order, the sums of products accumulated in index order, the kept
# correlations summed in pair order. Python floats are IEEE doubles and no
# step below reorders, fuses or widens an operation, so the bits are those
# of the estimator whatever its number of worker threads.
# ---------------------------------------------------------------------------


def correlate_return_pair(x, y, overlap):
    """The correlation of two series over their common prefix, or None."""
    m = min(len(x), len(y))
    if m < overlap:
        return None
    sum_x = 0.0
    sum_y = 0.0
    for i in range(m):
        sum_x += x[i]
    for i in range(m):
        sum_y += y[i]
    mean_x = sum_x / m
    mean_y = sum_y / m
    sxy = sxx = syy = 0.0
    for i in range(m):
        dx = x[i] - mean_x
        dy = y[i] - mean_y
        sxy += dx * dy
        sxx += dx * dx
        syy += dy * dy
    d = math.sqrt(sxx * syy)
    if d <= 1e-18:  # False for a NaN, which is kept
        return None
    r = sxy / d
    if r < -1.0:
        r = -1.0
    if r > 1.0:
        r = 1.0
    return r


def round_half_away_from_zero(y):
    """The whole number nearest y, halves away from zero, keeping the sign of
    zero (the rounding of the C library's round)."""
    if not math.isfinite(y):
        return y
    magnitude = abs(y)
    whole = float(math.floor(magnitude))
    if magnitude - whole >= 0.5:  # the fractional part of a double is exact
        whole += 1.0
    return math.copysign(whole, y)


def round6(value):
    return round_half_away_from_zero(value * 1000000.0) / 1000000.0


def compute_effective_trial_count(series, input_fingerprint, overlap):
    """The 16-key effective-trial report, in record order."""
    assert input_fingerprint is None or re.fullmatch("[0-9A-Fa-f]{64}", input_fingerprint)
    assert 3 <= overlap <= 1000000
    assert all(isinstance(v, float) and math.isfinite(v) for values in series for v in values)
    matrix_fingerprint = record_fingerprint(series)
    n = len(series)
    estimate, pair_count, average, minimum, maximum = None, 0, 0.0, None, None
    if n == 0:
        status = "insufficient_candidates"
    elif n == 1:
        status, estimate = "complete", 1.0
    else:
        kept = []
        for i in range(n):
            for j in range(i + 1, n):
                r = correlate_return_pair(series[i], series[j], overlap)
                if r is not None:
                    kept.append(r)
        if not kept:
            status = "insufficient_variation"
        else:
            total = 0.0
            for r in kept:
                if r == r:
                    total += r if r > 0.0 else 0.0
            unrounded = total / len(kept)
            big_n = float(n)
            e = big_n / ((big_n - 1.0) * unrounded + 1.0)
            if e < 1.0:
                e = 1.0
            if e > big_n:
                e = big_n
            low, high = math.inf, -math.inf
            for r in kept:
                if r < low:
                    low = r
                if r > high:
                    high = r
            status, estimate, pair_count = "complete", round6(e), len(kept)
            average, minimum, maximum = round6(unrounded), round6(low), round6(high)
    report = {
        "schema": "quorvane.effective_trial_count.v1",
        "engine": "vesk_average_positive_pairwise_correlation_v1",
        "status": status,
        "method": "average_positive_pairwise_correlation_v1",
        "rawTrialCount": n,
        "effectiveTrialCount": estimate,
        "pairCount": pair_count,
        "minimumPairOverlap": overlap,
        "averagePositivePairwiseCorrelation": average,
        "minimumPairwiseCorrelation": minimum,
        "maximumPairwiseCorrelation": maximum,
        "inputFingerprintSha256": input_fingerprint,
        "candidateMatrixFingerprintSha256": matrix_fingerprint,
        "receiptFingerprintSha256": "",
        "assumption": EFFECTIVE_TRIAL_ASSUMPTION,
        "limitation": EFFECTIVE_TRIAL_LIMITATION,
    }
    return record_seal(report, "receiptFingerprintSha256")


# ---------------------------------------------------------------------------
# The AI search trial register: the input validated into its normalized form,
# the report built and sealed in record order, and its verification receipt.
# Records are dicts whose insertion order is their record order.
# ---------------------------------------------------------------------------

TRIAL_INPUT_SCHEMA = "quorvane.ai_search_trial_register_input.v1"


def completeness_attestation(attested_by):
    return {"allConsideredBranchesDeclared": True, "allBranchesLockedBeforeFirstProof": True,
            "attestedBy": attested_by}


def trial_branch_input(branch_id, branch_key, parent_branch_id, hypothesis, execution, family,
                       seed, actor, disposition, prune_reason=None, prune_evidence=None,
                       returns=None, proof=None, inner=None):
    """One branch of a register input (15 keys)."""
    return {
        "branchId": branch_id, "branchKey": branch_key, "parentBranchId": parent_branch_id,
        "hypothesisFingerprintSha256": hypothesis, "executionFingerprintSha256": execution,
        "family": family, "seed": seed, "actor": actor, "disposition": disposition,
        "pruneReason": prune_reason, "pruneEvidence": prune_evidence,
        "measuredTrainingReturns": returns, "proofReceiptSha256": proof,
        "innerTrialEvidence": inner, "holdoutUsedForSelection": False,
    }


def bounded_text(text, bound):
    """A trimmed optional text; blank gives None."""
    if text is None or trim(text) == "":
        return None
    trimmed = trim(text)
    assert len(utf8(trimmed)) <= bound and not any(
        ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in trimmed), text
    return trimmed


def normalize_trial_branch(branch):
    """The normalized branch of a valid branch input."""
    normal = trial_branch_input(
        identity_text(branch["branchId"], 128), identity_text(branch["branchKey"], 128),
        None if branch["parentBranchId"] is None else identity_text(branch["parentBranchId"], 128),
        sha256_text(branch["hypothesisFingerprintSha256"]),
        sha256_text(branch["executionFingerprintSha256"]),
        identity_text(branch["family"], 128), branch["seed"], branch["actor"],
        branch["disposition"])
    reason = bounded_text(branch["pruneReason"], 300)
    evidence = bounded_text(branch["pruneEvidence"], 500)
    assert not branch["holdoutUsedForSelection"]
    if branch["disposition"] == "prune_before_backtest":
        assert reason is not None and evidence is not None
        assert len(utf8(reason)) >= 12 and len(utf8(evidence)) >= 12
        assert branch["measuredTrainingReturns"] is None and branch["proofReceiptSha256"] is None
        assert branch["innerTrialEvidence"] is None
        normal["pruneReason"], normal["pruneEvidence"] = reason, evidence
        return normal
    assert branch["disposition"] == "measure" and reason is None and evidence is None
    returns = branch["measuredTrainingReturns"]
    assert 1 <= len(returns) <= 10000 and all(math.isfinite(v) for v in returns)
    inner = branch["innerTrialEvidence"]
    assert 1 <= inner["rawTrialCount"] <= 1000000
    assert math.isfinite(inner["effectiveTrialCount"])
    assert 1.0 <= inner["effectiveTrialCount"] <= float(inner["rawTrialCount"]) + 1e-9
    assert trim(inner["effectiveTrialCountStatus"]) == "complete"
    normal["measuredTrainingReturns"] = list(returns)
    normal["proofReceiptSha256"] = sha256_text(branch["proofReceiptSha256"])
    normal["innerTrialEvidence"] = {
        "rawTrialCount": inner["rawTrialCount"],
        "effectiveTrialCount": inner["effectiveTrialCount"],
        "effectiveTrialCountStatus": identity_text(inner["effectiveTrialCountStatus"], 96),
        "effectiveTrialCountMethod": identity_text(inner["effectiveTrialCountMethod"], 160),
        "researchEvidenceReceiptSha256": sha256_text(inner["researchEvidenceReceiptSha256"]),
    }
    return normal


def validate_trial_register_input(register_input):
    """The normalized input, its branches sorted by branchKey, and the
    aligned length of its measured series."""
    assert register_input["schema"] == TRIAL_INPUT_SCHEMA
    attestation = register_input["completenessAttestation"]
    assert attestation["allConsideredBranchesDeclared"]
    assert attestation["allBranchesLockedBeforeFirstProof"]
    overlap = register_input["minimumPairOverlap"]
    assert 3 <= overlap <= 10000 and 1 <= len(register_input["branches"]) <= 32
    branches = sorted((normalize_trial_branch(b) for b in register_input["branches"]),
                      key=lambda b: utf8(b["branchKey"]))
    measured = [b for b in branches if b["disposition"] == "measure"]
    assert measured
    length = len(measured[0]["measuredTrainingReturns"])
    assert overlap <= length <= 10000
    assert all(len(b["measuredTrainingReturns"]) == length for b in measured)
    normal = {
        "schema": TRIAL_INPUT_SCHEMA,
        "researchMissionId": identity_text(register_input["researchMissionId"], 128),
        "designFingerprintSha256": sha256_text(register_input["designFingerprintSha256"]),
        "completenessAttestation": dict(attestation),
        "minimumPairOverlap": overlap,
        "branches": branches,
    }
    for key in ("branchId", "branchKey", "executionFingerprintSha256"):
        assert len({b[key] for b in branches}) == len(branches), key
    by_id = {b["branchId"]: b for b in branches}
    for branch in branches:
        seen = set()
        while branch["parentBranchId"] is not None:  # parents known, no cycle
            assert branch["branchId"] not in seen
            seen.add(branch["branchId"])
            branch = by_id[branch["parentBranchId"]]
    return normal, length


def build_trial_branch_receipt(branch):
    """The 17-key branch receipt, sealed with its own fingerprint."""
    returns = branch["measuredTrainingReturns"]
    receipt = {key: branch[key] for key in (
        "branchId", "branchKey", "parentBranchId", "hypothesisFingerprintSha256",
        "executionFingerprintSha256", "family", "seed", "actor", "disposition", "pruneReason",
        "pruneEvidence")}
    receipt["measuredTrainingObservationCount"] = 0 if returns is None else len(returns)
    # The series in float text, not the canonical decimal text of a trace.
    receipt["trainingReturnSeriesFingerprintSha256"] = (
        None if returns is None else record_fingerprint(returns))
    receipt["proofReceiptSha256"] = branch["proofReceiptSha256"]
    receipt["innerTrialEvidence"] = branch["innerTrialEvidence"]
    receipt["holdoutUsedForSelection"] = False
    return record_seal(receipt, "branchReceiptFingerprintSha256")


def compile_trial_register(register_input):
    """The 31-key trial register report of an input, sealed in record order."""
    normal, length = validate_trial_register_input(register_input)
    contract = record_fingerprint(normal)
    branches = normal["branches"]
    estimate = compute_effective_trial_count(
        [b["measuredTrainingReturns"] for b in branches if b["disposition"] == "measure"],
        contract, normal["minimumPairOverlap"])
    receipts = [build_trial_branch_receipt(b) for b in branches]
    raw = len(branches)
    measured = sum(1 for b in branches if b["disposition"] == "measure")
    count = estimate["effectiveTrialCount"]
    every_branch_measured = measured == raw
    if count is None:
        status = "dependence_estimate_unavailable"
    elif every_branch_measured:
        status = "complete_all_branches_measured"
    else:
        status = "complete_accounting_partial_dependence"
    if not every_branch_measured:
        global_count, global_status = None, "unavailable_unmeasured_pruned_branches"
    elif count is not None:
        global_count, global_status = count, "complete_all_declared_branches_measured"
    else:
        global_count, global_status = None, estimate["status"]
    report = {
        "schema": "quorvane.ai_search_trial_register.v1",
        "engine": "vesk_hierarchical_ai_search_trial_register_v1",
        "status": status,
        "method": "hierarchical_macro_branch_accounting_with_measured_return_dependence_v1",
        "researchMissionId": normal["researchMissionId"],
        "designFingerprintSha256": normal["designFingerprintSha256"],
        "completenessAttestation": normal["completenessAttestation"],
        "rawMacroTrialCount": raw,
        "measuredMacroTrialCount": measured,
        "prunedBeforeBacktestCount": raw - measured,
        "measuredObservationCount": length,
        "minimumPairOverlap": normal["minimumPairOverlap"],
        "measuredMacroEffectiveTrials": estimate,
        "measuredMacroEffectiveTrialCount": count,
        "globalMacroEffectiveTrialCount": global_count,
        "globalMacroEffectiveTrialCountStatus": global_status,
        "hierarchicalEffectiveTrialCount": None,
        "hierarchicalEffectiveTrialCountStatus":
            "not_estimated_without_joint_nested_candidate_matrix",
        "innerEffectiveCountsAreAdditive": False,
        "effectiveTrialScope": "measured_macro_branches_only",
        "branches": receipts,
        "inputContractFingerprintSha256": contract,
        "branchRegistryFingerprintSha256": record_fingerprint(receipts),
        "measuredBranchMatrixFingerprintSha256": estimate["candidateMatrixFingerprintSha256"],
        "trainingOnly": True,
        "holdoutUsedForSelection": False,
        "selectionUse": "training_only_ai_search_audit",
        "downstreamTrialCountPolicy": TRIAL_REGISTER_POLICY,
        "assumption": TRIAL_REGISTER_ASSUMPTION,
        "limitation": TRIAL_REGISTER_LIMITATION,
    }
    return record_seal(report, "receiptFingerprintSha256")


def register_verification(schema, engine, expected, recomputed, safe_key, estimate_usable,
                          compared):
    """The verification receipt of an expected register against the one
    recomputed from the same input: the expected receipt against the
    expected body, every field compared, the fingerprint pairs named in
    compared side by side, the side effects, and its own seal."""
    expected_body = record_seal(dict(expected), "receiptFingerprintSha256")[
        "receiptFingerprintSha256"]
    matches = expected["receiptFingerprintSha256"] == expected_body
    # Dict equality compares every field, lists in order, floats as numbers.
    verified = matches and expected == recomputed
    receipt = {
        "schema": schema,
        "engine": engine,
        "status": "verified" if verified else "identity_mismatch",
        "verified": verified,
        "accountingSafeToRead": verified,
        safe_key: verified and estimate_usable,
        "expectedReportReceiptSha256": expected["receiptFingerprintSha256"],
        "expectedReportBodyFingerprintSha256": expected_body,
        "expectedReportReceiptMatchesBody": matches,
        "recomputedReportReceiptSha256": recomputed["receiptFingerprintSha256"],
    }
    for name in compared:
        field = name[0].lower() + name[1:] + "FingerprintSha256"
        receipt["expected" + name + "FingerprintSha256"] = expected[field]
        receipt["recomputed" + name + "FingerprintSha256"] = recomputed[field]
    receipt.update(flags(ENGINE_SIDE_EFFECT_KEYS))
    return record_seal(receipt, "receiptFingerprintSha256")


def verify_trial_register(register_input, expected):
    """The 27-key verification receipt of an expected trial register."""
    recomputed = compile_trial_register(register_input)
    usable = recomputed["measuredMacroEffectiveTrialCount"] is not None and (
        expected["prunedBeforeBacktestCount"] == 0
        or recomputed["globalMacroEffectiveTrialCount"] is None)
    return register_verification(
        "quorvane.ai_search_trial_register_verification.v1",
        "vesk_recompute_ai_search_trial_register_v1", expected, recomputed,
        "measuredEffectiveTrialEstimateSafeToUse", usable,
        ("InputContract", "BranchRegistry", "MeasuredBranchMatrix"))


# ---------------------------------------------------------------------------
# The AI research program register: the Designs walked in sorted order, each
# child register re-verified, every branch given its program identities, one
# global trial register over all branches, the Design, branch and review
# receipts, the input contract, and the report sealed in record order; and
# its verification receipt.
# ---------------------------------------------------------------------------

PROGRAM_INPUT_SCHEMA = "quorvane.ai_research_program_register_input.v1"


def prefixed_id(text, prefix):
    """A Program or Design ID, upper-cased."""
    trimmed = trim(text)
    assert len(trimmed) == 20 and set(trimmed) <= IDENTITY_BYTES, text
    assert trimmed.startswith(prefix) and re.fullmatch("[0-9A-Fa-f]{16}", trimmed[4:]), text
    return trimmed.upper()


def program_branch_identity(design_id, branch_text, prefix):
    """PBR-/PBK- and the first 24 digits of sha256("<Design ID>:<text>")."""
    return prefix + "-" + sha256_hex(utf8(design_id + ":" + branch_text))[:24].upper()


def compile_program_register(program_input):
    """The 31-key program register report of an input."""
    assert program_input["schema"] == PROGRAM_INPUT_SCHEMA
    attestation = program_input["completenessAttestation"]
    assert attestation["allDesignsDeclaredBeforeFirstProof"]
    assert attestation["allBranchSetsLockedBeforeFirstProof"]
    assert not program_input["holdoutUsedForProgramSelection"]
    overlap = program_input["minimumPairOverlap"]
    assert 3 <= overlap <= 10000 and 1 <= len(program_input["designs"]) <= 8
    program_id = prefixed_id(program_input["researchProgramId"], "ARP-")
    objective = sha256_text(program_input["objectiveFingerprintSha256"])
    nomination = program_input["reviewNomination"]
    if nomination is not None:
        nomination = {"designId": prefixed_id(nomination["designId"], "ANR-"),
                      "branchKey": identity_text(nomination["branchKey"], 128)}

    walk = sorted(program_input["designs"], key=lambda d: (
        utf8(trim(d["designId"])), utf8(trim(d["designFingerprintSha256"]))))
    design_receipts, global_inputs, records = [], [], []
    missions, executions = set(), set()
    dataset = proof_contract = None
    for design in walk:
        design_id = prefixed_id(design["designId"], "ANR-")
        fingerprint = sha256_text(design["designFingerprintSha256"])
        design_dataset = sha256_text(design["datasetFingerprintSha256"])
        design_contract = sha256_text(design["proofContractFingerprintSha256"])
        assert design_id not in {r["designId"] for r in design_receipts}
        assert fingerprint not in {r["designFingerprintSha256"] for r in design_receipts}
        dataset = dataset or design_dataset
        proof_contract = proof_contract or design_contract
        assert (design_dataset, design_contract) == (dataset, proof_contract)
        child_input, child = design["trialRegisterInput"], design["trialRegister"]
        assert child_input["schema"] == TRIAL_INPUT_SCHEMA
        assert sha256_text(child_input["designFingerprintSha256"]) == fingerprint
        assert sha256_text(child["designFingerprintSha256"]) == fingerprint
        assert child_input["minimumPairOverlap"] == child["minimumPairOverlap"] == overlap
        mission = identity_text(child_input["researchMissionId"], 128)
        assert mission == child["researchMissionId"] and mission not in missions
        missions.add(mission)
        verification = verify_trial_register(child_input, child)
        assert verification["verified"] and verification["accountingSafeToRead"]
        assert child["trainingOnly"] and not child["holdoutUsedForSelection"]
        inputs_by_key = {trim(b["branchKey"]): b for b in child_input["branches"]}
        assert len(inputs_by_key) == len({b["branchKey"] for b in child["branches"]})
        branch_ids = {b["branchId"]: program_branch_identity(design_id, b["branchId"], "PBR")
                      for b in child["branches"]}
        for branch in child["branches"]:
            given = inputs_by_key[branch["branchKey"]]
            execution = branch["executionFingerprintSha256"]
            assert trim(given["branchId"]) == branch["branchId"]
            assert sha256_text(given["executionFingerprintSha256"]) == execution
            assert execution not in executions
            executions.add(execution)
            program_key = program_branch_identity(design_id, branch["branchKey"], "PBK")
            parent = branch["parentBranchId"]
            parent = None if parent is None else branch_ids[parent]
            inner = branch["innerTrialEvidence"]
            global_inputs.append(trial_branch_input(
                branch_ids[branch["branchId"]], program_key, parent,
                branch["hypothesisFingerprintSha256"], execution, branch["family"],
                branch["seed"], branch["actor"], branch["disposition"], branch["pruneReason"],
                branch["pruneEvidence"], given["measuredTrainingReturns"],
                branch["proofReceiptSha256"], None if inner is None else dict(inner)))
            records.append((design_id, fingerprint, mission, branch, branch_ids[branch["branchId"]],
                            program_key, parent))
        design_receipts.append({
            "designId": design_id,
            "designFingerprintSha256": fingerprint,
            "researchMissionId": mission,
            "datasetFingerprintSha256": design_dataset,
            "proofContractFingerprintSha256": design_contract,
            "rawMacroTrialCount": child["rawMacroTrialCount"],
            "measuredMacroTrialCount": child["measuredMacroTrialCount"],
            "prunedBeforeBacktestCount": child["prunedBeforeBacktestCount"],
            "trialRegisterReceiptSha256": child["receiptFingerprintSha256"],
            "trialRegisterVerificationReceiptSha256": verification["receiptFingerprintSha256"],
            "branchRegistryFingerprintSha256": child["branchRegistryFingerprintSha256"],
            "measuredBranchMatrixFingerprintSha256": child["measuredBranchMatrixFingerprintSha256"],
        })
    assert len(global_inputs) <= 32
    design_receipts.sort(key=lambda r: utf8(r["designId"]))
    design_registry = record_fingerprint(design_receipts)
    global_register = compile_trial_register({
        "schema": TRIAL_INPUT_SCHEMA,
        "researchMissionId": program_id,
        "designFingerprintSha256": design_registry,
        "completenessAttestation": completeness_attestation(attestation["attestedBy"]),
        "minimumPairOverlap": overlap,
        "branches": global_inputs,
    })
    global_receipts = {b["branchKey"]: b for b in global_register["branches"]}
    branch_receipts = []
    for design_id, fingerprint, mission, branch, program_id_, program_key, parent in records:
        branch_receipts.append({
            "designId": design_id,
            "designFingerprintSha256": fingerprint,
            "researchMissionId": mission,
            "branchId": branch["branchId"],
            "branchKey": branch["branchKey"],
            "programBranchId": program_id_,
            "programBranchKey": program_key,
            "parentProgramBranchId": parent,
            "executionFingerprintSha256": branch["executionFingerprintSha256"],
            "disposition": branch["disposition"],
            "childBranchReceiptSha256": branch["branchReceiptFingerprintSha256"],
            "programBranchReceiptSha256":
                global_receipts[program_key]["branchReceiptFingerprintSha256"],
        })
    branch_receipts.sort(key=lambda r: (utf8(r["designId"]), utf8(r["branchKey"])))
    review = {"status": "not_nominated", "designId": None, "branchKey": None,
              "programBranchKey": None, "lockedBeforeFirstProof": False}
    if nomination is not None:
        nominated = [r for r in branch_receipts if r["designId"] == nomination["designId"]
                     and r["branchKey"] == nomination["branchKey"]][0]
        assert nominated["disposition"] == "measure"
        review = {"status": "predeclared_measured_branch", "designId": nominated["designId"],
                  "branchKey": nominated["branchKey"],
                  "programBranchKey": nominated["programBranchKey"],
                  "lockedBeforeFirstProof": True}
    review.update(comparedBranches=0, rankedByPerformance=False, holdoutUsedForSelection=False)
    contract = {
        "schema": PROGRAM_INPUT_SCHEMA,
        "researchProgramId": program_id,
        "objectiveFingerprintSha256": objective,
        "completenessAttestation": dict(attestation),
        "minimumPairOverlap": overlap,
        "reviewNomination": nomination,
        "holdoutUsedForProgramSelection": False,
        "datasetFingerprintSha256": dataset,
        "proofContractFingerprintSha256": proof_contract,
        "designs": design_receipts,
        "globalTrialRegisterInputFingerprintSha256":
            global_register["inputContractFingerprintSha256"],
    }
    if global_register["measuredMacroEffectiveTrialCount"] is None:
        status = "dependence_estimate_unavailable"
    elif global_register["globalMacroEffectiveTrialCount"] is not None:
        status = "complete_all_declared_trials_measured"
    else:
        status = "complete_accounting_partial_dependence"
    report = {
        "schema": "quorvane.ai_research_program_register.v1",
        "engine": "vesk_predeclared_multi_design_research_program_register_v1",
        "status": status,
        "method": "predeclared_multi_design_global_training_trial_accounting_v1",
        "researchProgramId": program_id,
        "objectiveFingerprintSha256": objective,
        "completenessAttestation": dict(attestation),
        "datasetFingerprintSha256": dataset,
        "proofContractFingerprintSha256": proof_contract,
        "designCount": len(design_receipts),
        "rawBranchAttemptCount": global_register["rawMacroTrialCount"],
        "uniqueExecutionTrialCount": global_register["rawMacroTrialCount"],
        "measuredExecutionTrialCount": global_register["measuredMacroTrialCount"],
        "prunedBeforeBacktestCount": global_register["prunedBeforeBacktestCount"],
        "minimumPairOverlap": overlap,
        "designs": design_receipts,
        "branches": branch_receipts,
        "review": review,
        "globalTrialRegister": global_register,
        "inputContractFingerprintSha256": record_fingerprint(contract),
        "designRegistryFingerprintSha256": design_registry,
        "branchRegistryFingerprintSha256": record_fingerprint(branch_receipts),
        "measuredBranchMatrixFingerprintSha256":
            global_register["measuredBranchMatrixFingerprintSha256"],
        "trainingOnly": True,
        "holdoutUsedForProgramSelection": False,
        "crossDesignPerformanceRankingAllowed": False,
        "externalActionsAllowed": False,
        "selectionUse": "training_only_predeclared_program_audit",
        "assumption": PROGRAM_ASSUMPTION,
        "limitation": PROGRAM_LIMITATION,
    }
    return record_seal(report, "receiptFingerprintSha256")


def verify_program_register(program_input, expected):
    """The 29-key verification receipt of an expected program register."""
    recomputed = compile_program_register(program_input)
    return register_verification(
        "quorvane.ai_research_program_register_verification.v1",
        "vesk_recompute_ai_research_program_register_v1", expected, recomputed,
        "globalEffectiveTrialEstimateSafeToUse",
        recomputed["globalTrialRegister"]["globalMacroEffectiveTrialCount"] is not None,
        ("InputContract", "DesignRegistry", "BranchRegistry", "MeasuredBranchMatrix"))


# ---------------------------------------------------------------------------
# The data folder as the program sees it: the stored files, read as JSON
# documents the way its readers read them (numbers with a fraction or an
# exponent are floats, others integers).
# ---------------------------------------------------------------------------


class DataFolder:
    """The files below one data folder: relative path (with "/") to bytes."""

    def __init__(self, files):
        self.files = files

    def without(self, relative):
        assert relative in self.files, relative
        return DataFolder({k: v for k, v in self.files.items() if k != relative})

    def document(self, relative):
        """The parsed document, or None when the file is missing."""
        data = self.files.get(relative)
        return None if data is None else json.loads(data.decode("utf-8"))

    def store(self, relative, schema):
        """A store document, its fingerprint checked over schema, version and
        records."""
        store = self.document(relative)
        assert store is not None and store["schema"] == schema and store["version"] == 1
        assert store["storeFingerprintSha256"] == sorted_key_fingerprint(
            {"schema": store["schema"], "version": 1, "records": store["records"]})
        return store

    def latest_ledger(self, mission_id):
        """The ledger snapshot of the mission's last commit."""
        folder = derive.EVIDENCE_FOLDER + "/mission-" + sha256_hex(utf8(mission_id))
        commits = sorted(name for name in self.files if name.startswith(folder + "/commits/"))
        assert commits, mission_id
        commit = self.document(commits[-1])
        snapshot = folder + "/snapshots/" + commit["snapshot"]["contentFingerprintSha256"] + ".json"
        assert sha256_hex(self.files[snapshot]) == commit["snapshot"]["contentFingerprintSha256"]
        return self.document(snapshot)


# ---------------------------------------------------------------------------
# One Design compiled from the native stores into its durable-trace register:
# each measured branch bound to its training trace, the trace verified
# against the fingerprint that the selected ledger branch records, the trial
# register built and re-verified, and the register sealed in record order.
# ---------------------------------------------------------------------------


def trace_contract_holds(trace):
    """The contract and state test of a training trace."""
    def trace_text(text):
        return text != "" and trim(text) == text and len(utf8(text)) <= 2048
    count = trace["innerEffectiveTrialCount"]
    status = trace["innerEffectiveTrialCountStatus"]
    returns = trace["alignedTrainingReturns"]
    eligible = count is not None and status == "complete" and (
        trace["rawInnerTrialCount"] == trace["measuredInnerTrialCount"])
    return (all(trace_text(trace[key]) for key in (
        "researchMissionId", "runId", "proofKey", "strategyName", "returnSeriesMethod",
        "innerEffectiveTrialCountStatus", "innerEffectiveTrialCountMethod"))
        and trace["sourceKind"] in ("world", "pine", "native")
        and all(is_lower_sha256(trace[key]) for key in (
            "proofDatasetFingerprintSha256", "trainingScopeFingerprintSha256",
            "candidateUniverseFingerprintSha256", "selectedCandidateFingerprintSha256",
            "researchEvidenceReceiptSha256"))
        and trace["rawInnerTrialCount"] != 0
        and trace["rawInnerTrialCount"] == trace["measuredInnerTrialCount"]
        and 1 <= len(returns) <= 10000 and all(math.isfinite(v) for v in returns)
        and ((count is not None and math.isfinite(count)
              and 1.0 <= count <= float(trace["rawInnerTrialCount"]) + 1e-9)
             if status == "complete" else count is None)
        and not trace["holdoutUsedForSelection"]
        and trace["observationCount"] == len(returns) and trace["trainingOnly"]
        and trace["canonicalDecimalPlaces"] == 12
        and trace["eligibleForAiSearchTrialRegister"] == eligible
        and trace["status"] == ("complete" if eligible else "incomplete_inner_effective_trials"))


def verify_training_trace(trace, expected_fingerprint):
    """The 21-key verification receipt of a training trace."""
    assert is_lower_sha256(expected_fingerprint)
    body = derive.trace_body_fingerprint(trace)
    series = derive.training_return_series_fingerprint(trace["alignedTrainingReturns"])
    mismatches = [name for name, differs in (
        ("schema", trace["schema"] != derive.TRACE_SCHEMA),
        ("engine", trace["engine"] != derive.TRACE_ENGINE),
        ("receipt_body", trace["receiptFingerprintSha256"] != body),
        ("durable_ledger_receipt_binding",
         trace["receiptFingerprintSha256"] != expected_fingerprint),
        ("training_return_series", trace["trainingReturnSeriesFingerprintSha256"] != series),
        ("receipt_contract", not trace_contract_holds(trace))) if differs]
    mismatches.sort(key=utf8)
    assert not mismatches and trace["eligibleForAiSearchTrialRegister"], mismatches
    receipt = {
        "schema": "quorvane.ai_search_training_trace_verification.v1",
        "engine": derive.TRACE_ENGINE,
        "status": "verified",
        "consistent": True,
        "verified": True,
        "safeToUseForAiSearchTrialRegister": True,
        "mismatches": mismatches,
        "expectedReceiptFingerprintSha256": expected_fingerprint,
        "observedReceiptFingerprintSha256": trace["receiptFingerprintSha256"],
        "observedBodyFingerprintSha256": body,
        "canonicalReturnSeriesFingerprintSha256": series,
    }
    receipt.update(flags(ENGINE_SIDE_EFFECT_KEYS[:8]))
    receipt["statement"] = TRACE_STATEMENT_VERIFIED
    return record_seal(receipt, "verificationFingerprintSha256")


TRACE_KEYS = (
    "schema", "engine", "status", "researchMissionId", "runId", "proofKey", "sourceKind",
    "strategyName", "proofDatasetFingerprintSha256", "trainingScopeFingerprintSha256",
    "candidateUniverseFingerprintSha256", "selectedCandidateFingerprintSha256",
    "researchEvidenceReceiptSha256", "returnSeriesMethod", "observationCount",
    "rawInnerTrialCount", "measuredInnerTrialCount", "innerEffectiveTrialCount",
    "innerEffectiveTrialCountStatus", "innerEffectiveTrialCountMethod", "alignedTrainingReturns",
    "trainingReturnSeriesFingerprintSha256", "canonicalDecimalPlaces",
    "eligibleForAiSearchTrialRegister", "trainingOnly", "holdoutUsedForSelection", "statement",
    "limitation", "receiptFingerprintSha256")


def read_training_trace(folder, run_id):
    """The training trace of a Run; a missing file fails the compile."""
    path = derive.TRACE_FOLDER + "/" + sha256_hex(utf8(run_id)) + ".json"
    trace = folder.document(path)
    if trace is None:
        raise Failure("AI search training trace read failed: " + path)
    assert set(trace) == set(TRACE_KEYS), sorted(set(trace) ^ set(TRACE_KEYS))
    trace["alignedTrainingReturns"] = [float(v) for v in trace["alignedTrainingReturns"]]
    if trace["innerEffectiveTrialCount"] is not None:
        trace["innerEffectiveTrialCount"] = float(trace["innerEffectiveTrialCount"])
    assert trace["runId"] == run_id
    return trace


def bind_trace_to_ledger(folder, trace):
    """Checks the trace against the selected branch of its mission's latest
    ledger and verifies it against the fingerprint that branch records."""
    ledger = folder.latest_ledger(trace["researchMissionId"])
    assert ledger["header"]["missionId"] == trace["researchMissionId"]
    events = ledger["events"]
    selected = [e for e in events
                if e["eventType"] == "branch_selected" and e["runId"] == trace["runId"]]
    assert len(selected) == 1
    selected = selected[0]
    metadata = selected["metadata"]
    verification = verify_training_trace(trace, metadata["aiSearchTrainingTraceReceiptSha256"])
    assert verification["verified"]
    assert (selected["proofKey"], selected["candidateFingerprintSha256"]) == (
        trace["proofKey"], trace["selectedCandidateFingerprintSha256"])
    for key, trace_key in (("researchEvidenceReceiptSha256", "researchEvidenceReceiptSha256"),
                           ("candidateUniverseFingerprintSha256",
                            "candidateUniverseFingerprintSha256"),
                           ("aiSearchProofDatasetFingerprintSha256",
                            "proofDatasetFingerprintSha256"),
                           ("aiSearchTrainingScopeFingerprintSha256",
                            "trainingScopeFingerprintSha256"),
                           ("aiSearchTrainingReturnSeriesFingerprintSha256",
                            "trainingReturnSeriesFingerprintSha256")):
        assert metadata[key] == trace[trace_key], key
    assert re.fullmatch(r"\+?[0-9]+", metadata["aiSearchTrainingObservationCount"])
    assert int(metadata["aiSearchTrainingObservationCount"]) == trace["observationCount"]
    assert selected["branchId"] is not None
    assert sum(1 for e in events if e["eventType"] == "branch_measured"
               and (e["branchId"], e["runId"], e["proofKey"], e["candidateFingerprintSha256"])
               == (selected["branchId"], trace["runId"], trace["proofKey"],
                   trace["selectedCandidateFingerprintSha256"])) == 1


def compile_locked_native_design(folder, design_id, overlap):
    """The durable-trace register of one Design, the register input it was
    built from, and the design record's lock time and the lineage's record
    time."""
    assert re.fullmatch("ANR-[0-9A-F]{16}", design_id) and 3 <= overlap <= 10000
    design_store = folder.store(derive.DESIGN_STORE_FILE, derive.DESIGN_STORE_SCHEMA)
    lineage_store = folder.store(derive.LINEAGE_STORE_FILE, derive.LINEAGE_STORE_SCHEMA)
    record = [r for r in design_store["records"] if r["designId"] == design_id][0]
    lineages = [r for r in lineage_store["records"] if r["designId"] == design_id]
    assert len(lineages) == 1
    lineage = lineages[0]
    design = record["design"]
    dataset = design["proofContract"]["dataset"]
    authority = {
        "designId": design_id,
        "designFingerprintSha256": design["fingerprintSha256"],
        "designRecordFingerprintSha256": record["recordFingerprintSha256"],
        "designStoreFingerprintSha256": design_store["storeFingerprintSha256"],
        "lineageReceiptId": lineage["lineageReceiptId"],
        "lineageFingerprintSha256": lineage["lineageFingerprintSha256"],
        "lineageRecordFingerprintSha256": lineage["recordFingerprintSha256"],
        "lineageStoreFingerprintSha256": lineage_store["storeFingerprintSha256"],
        "plannerMissionId": lineage["missionId"],
        "plannerMissionFingerprintSha256": lineage["receipt"]["missionFingerprintSha256"],
        "proofContractFingerprintSha256": design["proofContract"]["proofContractFingerprintSha256"],
    }
    lineage_branches = {b["branchKey"]: b for b in lineage["receipt"]["branches"]}
    branch_ids = {b["branchKey"]: b["branchId"] for b in design["branches"]}

    # The register input, branches in Design order; each measured branch is
    # bound to its trace first.
    run_ids, shared, bindings, branch_inputs = set(), {}, [], []
    for branch in design["branches"]:
        lineage_branch = lineage_branches[branch["branchKey"]]
        parent = branch["parentBranchKey"]
        parent = None if parent is None else branch_ids[parent]
        common = (branch["branchId"], branch["branchKey"], parent,
                  branch["hypothesisFingerprintSha256"], branch["executionFingerprintSha256"],
                  branch["family"], branch["seed"], branch["actor"], branch["disposition"])
        if branch["disposition"] == "prune_before_backtest":
            assert lineage_branch["state"] == "pruned_before_backtest"
            assert lineage_branch["runId"] is None
            branch_inputs.append(trial_branch_input(*common, prune_reason=branch["pruneReason"],
                                                    prune_evidence=branch["pruneEvidence"]))
            continue
        assert lineage_branch["state"] == "completed" and lineage_branch["identityVerified"]
        assert lineage_branch["datasetId"] == dataset["datasetId"]
        assert lineage_branch["datasetFingerprintSha256"] == dataset["fingerprintSha256"]
        run_id = lineage_branch["runId"]
        assert run_id not in run_ids
        run_ids.add(run_id)
        trace = read_training_trace(folder, run_id)
        bind_trace_to_ledger(folder, trace)
        assert trace["researchMissionId"] == lineage_branch["veskResearchMissionId"]
        assert (trace["researchEvidenceReceiptSha256"], trace["proofDatasetFingerprintSha256"],
                trace["proofKey"], trace["sourceKind"]) == (
            lineage_branch["researchEvidenceReceiptSha256"], dataset["fingerprintSha256"],
            lineage_branch["runFingerprint"], "native")
        assert trace["eligibleForAiSearchTrialRegister"]
        for key in ("proofDatasetFingerprintSha256", "returnSeriesMethod", "observationCount"):
            assert shared.setdefault(key, trace[key]) == trace[key], key
        bindings.append({
            "branchKey": branch["branchKey"],
            "runId": run_id,
            "traceResearchMissionId": trace["researchMissionId"],
            "researchEvidenceReceiptSha256": trace["researchEvidenceReceiptSha256"],
            "trainingScopeFingerprintSha256": trace["trainingScopeFingerprintSha256"],
            "trainingTraceReceiptSha256": trace["receiptFingerprintSha256"],
        })
        branch_inputs.append(trial_branch_input(
            *common, returns=list(trace["alignedTrainingReturns"]),
            proof=trace["receiptFingerprintSha256"],
            inner={"rawTrialCount": trace["rawInnerTrialCount"],
                   "effectiveTrialCount": trace["innerEffectiveTrialCount"],
                   "effectiveTrialCountStatus": trace["innerEffectiveTrialCountStatus"],
                   "effectiveTrialCountMethod": trace["innerEffectiveTrialCountMethod"],
                   "researchEvidenceReceiptSha256": trace["researchEvidenceReceiptSha256"]}))
    register_input = {
        "schema": TRIAL_INPUT_SCHEMA,
        "researchMissionId": authority["plannerMissionId"],
        "designFingerprintSha256": authority["designFingerprintSha256"],
        "completenessAttestation": completeness_attestation(design["actor"]),
        "minimumPairOverlap": overlap,
        "branches": branch_inputs,
    }
    trial_register = compile_trial_register(register_input)
    verification = verify_trial_register(register_input, trial_register)
    assert verification["verified"] and verification["accountingSafeToRead"]
    bindings.sort(key=lambda b: utf8(b["branchKey"]))
    register = {
        "schema": "quorvane.durable_trace_ai_search_trial_register.v1",
        "engine": "vesk_locked_native_design_ai_search_trial_compiler_v1",
        "status": "complete_locked_search_universe",
        "researchMissionId": register_input["researchMissionId"],
        "designFingerprintSha256": register_input["designFingerprintSha256"],
        "proofDatasetFingerprintSha256": shared["proofDatasetFingerprintSha256"],
        "trainingReturnSeriesMethod": shared["returnSeriesMethod"],
        "observationCount": shared["observationCount"],
        "measuredTraces": bindings,
        "traceIdentityVerified": True,
        "designRegistryVerified": True,
        "safeToUseForDeclaredScope": True,
        "safeToUseAsCompleteSearchUniverse": True,
        "designAuthority": authority,
        "trialRegister": trial_register,
        "trialRegisterVerification": verification,
    }
    register.update(flags(ENGINE_SIDE_EFFECT_KEYS[:8]))
    register["statement"] = DURABLE_STATEMENT
    register["limitation"] = DURABLE_LIMITATION
    record_seal(register, "receiptFingerprintSha256")
    return register, register_input, record["lockedAt"], lineage["recordedAt"]


# ---------------------------------------------------------------------------
# The operations over the Program authority store: compile, verify, archive
# and verify_archive. Their records are sealed in sorted key order, each
# with its own fingerprint field empty while it is hashed.
# ---------------------------------------------------------------------------


def program_records(folder):
    """The records of the Program authority store; a missing file is an
    empty store."""
    if derive.PROGRAM_STORE_FILE not in folder.files:
        return []
    store = folder.store(derive.PROGRAM_STORE_FILE, derive.PROGRAM_STORE_SCHEMA)
    ids = [utf8(r["researchProgramId"]) for r in store["records"]]
    assert ids == sorted(set(ids))
    return store["records"]


def compile_locked_program(folder, program_id):
    """The 29-key register receipt of one stored Program."""
    assert re.fullmatch("ARP-[0-9A-F]{16}", program_id)
    record = [r for r in program_records(folder) if r["researchProgramId"] == program_id][0]
    program = record["program"]
    lock = derive.parse_instant(record["lockedAt"])
    design_inputs, child_receipts = [], []
    for entry in program["designs"]:
        register, register_input, design_locked_at, lineage_recorded_at = (
            compile_locked_native_design(folder, entry["designId"], program["minimumPairOverlap"]))
        assert design_locked_at == entry["designLockedAt"]
        assert derive.parse_instant(design_locked_at) <= lock < derive.parse_instant(
            lineage_recorded_at)
        authority = register["designAuthority"]
        assert (authority["designId"], authority["designFingerprintSha256"],
                authority["proofContractFingerprintSha256"],
                register["proofDatasetFingerprintSha256"]) == (
            entry["designId"], entry["designFingerprintSha256"],
            program["proofContractFingerprintSha256"], program["datasetFingerprintSha256"])
        design_inputs.append({
            "designId": entry["designId"],
            "designFingerprintSha256": entry["designFingerprintSha256"],
            "datasetFingerprintSha256": program["datasetFingerprintSha256"],
            "proofContractFingerprintSha256": program["proofContractFingerprintSha256"],
            "trialRegisterInput": register_input,
            "trialRegister": register["trialRegister"],
        })
        child_receipts.append({
            "designId": entry["designId"],
            "designFingerprintSha256": entry["designFingerprintSha256"],
            "designLockedAt": design_locked_at,
            "lineageRecordedAt": lineage_recorded_at,
            "lineageReceiptId": authority["lineageReceiptId"],
            "lineageRecordFingerprintSha256": authority["lineageRecordFingerprintSha256"],
            "childRegisterReceiptSha256": register["receiptFingerprintSha256"],
            "childTrialRegisterReceiptSha256":
                register["trialRegister"]["receiptFingerprintSha256"],
            "childVerificationReceiptSha256":
                register["trialRegisterVerification"]["receiptFingerprintSha256"],
        })
    nomination = program["reviewNomination"]
    program_input = {
        "schema": PROGRAM_INPUT_SCHEMA,
        "researchProgramId": record["researchProgramId"],
        "objectiveFingerprintSha256": program["objectiveFingerprintSha256"],
        "designs": design_inputs,
        "reviewNomination": None if nomination is None else {
            "designId": nomination["designId"], "branchKey": nomination["branchKey"]},
        "minimumPairOverlap": program["minimumPairOverlap"],
        "completenessAttestation": {"allDesignsDeclaredBeforeFirstProof": True,
                                    "allBranchSetsLockedBeforeFirstProof": True,
                                    "attestedBy": program["actor"]},
        "holdoutUsedForProgramSelection": False,
    }
    report = compile_program_register(program_input)
    verification = verify_program_register(program_input, report)
    assert verification["verified"] and verification["accountingSafeToRead"]
    assert (report["researchProgramId"], report["objectiveFingerprintSha256"],
            report["datasetFingerprintSha256"], report["proofContractFingerprintSha256"],
            report["designCount"], report["rawBranchAttemptCount"],
            report["measuredExecutionTrialCount"], report["prunedBeforeBacktestCount"]) == (
        record["researchProgramId"], program["objectiveFingerprintSha256"],
        program["datasetFingerprintSha256"], program["proofContractFingerprintSha256"],
        len(program["designs"]), program["rawBranchAttemptCount"],
        program["measuredBranchCount"], program["prunedBeforeBacktestCount"])
    child_receipts.sort(key=lambda r: utf8(r["designId"]))
    receipt = {
        "schema": "quorvane.locked_ai_research_program_register_receipt.v1",
        "engine": "vesk_locked_ai_research_program_authority_compiler_v1",
        "status": report["status"],
        "researchProgramId": record["researchProgramId"],
        "programFingerprintSha256": record["programFingerprintSha256"],
        "authorityRecordFingerprintSha256": record["recordFingerprintSha256"],
        "designStoreFingerprintSha256AtLock": record["designStoreFingerprintSha256AtLock"],
        "lineageStoreFingerprintSha256AtLock": record["lineageStoreFingerprintSha256AtLock"],
        "lockedAt": record["lockedAt"],
        "objectiveFingerprintSha256": program["objectiveFingerprintSha256"],
        "authorityVerified": True,
        "temporalPredeclarationVerified": True,
        "childRegistersVerified": True,
        "childReceipts": child_receipts,
        "programRegister": report,
        "programRegisterVerification": verification,
    }
    receipt.update(flags(SIDE_EFFECT_KEYS, ("readsInputFiles",)))
    receipt["statement"] = RECEIPT_STATEMENT
    receipt["limitation"] = RECEIPT_LIMITATION
    return sorted_seal(receipt, "receiptFingerprintSha256")


def verify_locked_program(folder, expected):
    """The 23-key verification receipt of a register receipt handed back."""
    recomputed = compile_locked_program(folder, expected["researchProgramId"])
    equal = expected == recomputed
    receipt = {
        "schema": "quorvane.locked_ai_research_program_register_verification.v1",
        "engine": "vesk_recompute_locked_ai_research_program_authority_compiler_v1",
        "status": "verified" if equal else "identity_mismatch",
        "verified": equal,
        "accountingSafeToRead": equal,
        "researchProgramId": expected["researchProgramId"],
        "expectedReceiptFingerprintSha256": expected["receiptFingerprintSha256"],
        "recomputedReceiptFingerprintSha256": recomputed["receiptFingerprintSha256"],
        "expectedProgramRegisterReceiptSha256":
            expected["programRegister"]["receiptFingerprintSha256"],
        "recomputedProgramRegisterReceiptSha256":
            recomputed["programRegister"]["receiptFingerprintSha256"],
        "expectedAuthorityRecordFingerprintSha256": expected["authorityRecordFingerprintSha256"],
        "recomputedAuthorityRecordFingerprintSha256":
            recomputed["authorityRecordFingerprintSha256"],
    }
    receipt.update(flags(SIDE_EFFECT_KEYS, ("readsInputFiles",)))
    return sorted_seal(receipt, "receiptFingerprintSha256")


def archive_programs(folder):
    """The 23-key archive of every stored Program; a Program that fails to
    compile becomes a blocked entry."""
    entries = []
    for record in program_records(folder):
        try:
            receipt = compile_locked_program(folder, record["researchProgramId"])
        except Failure:
            receipt = None
        verified = receipt is not None and all(receipt[key] for key in (
            "authorityVerified", "temporalPredeclarationVerified", "childRegistersVerified")) and (
            receipt["programRegisterVerification"]["verified"]
            and receipt["programRegisterVerification"]["accountingSafeToRead"])
        entries.append(sorted_seal({
            "schema": "quorvane.locked_ai_research_program_archive_entry.v1",
            "status": receipt["status"] if verified else "blocked",
            "identityStatus": "verified" if verified else "blocked",
            "accountingSafeToRead": verified,
            "researchProgramId": record["researchProgramId"],
            "programFingerprintSha256": record["programFingerprintSha256"],
            "lockedAt": record["lockedAt"],
            "receipt": receipt if verified else None,
            "blockedReason": None if verified else BLOCKED_REASON,
        }, "entryFingerprintSha256"))
    verified_count = sum(1 for e in entries if e["identityStatus"] == "verified")
    archive = {
        "schema": "quorvane.locked_ai_research_program_archive.v1",
        "engine": "vesk_locked_ai_research_program_authority_compiler_v1",
        "status": "empty" if not entries else (
            "blocked" if verified_count < len(entries) else "verified"),
        "programCount": len(entries),
        "verifiedProgramCount": verified_count,
        "blockedProgramCount": len(entries) - verified_count,
        "programs": entries,
        "readOnly": True,
        "trainingOnly": True,
        "metricsBlockedWhenIdentityIsUnverified": True,
        "holdoutSelectionAllowed": False,
        "crossDesignPerformanceRankingAllowed": False,
    }
    archive.update(flags(SIDE_EFFECT_KEYS, ("readsInputFiles",)))
    return sorted_seal(archive, "archiveFingerprintSha256")


def verify_archive(folder, expected):
    """The 25-key verification receipt of an archive handed back."""
    current = archive_programs(folder)
    recomputed_expected = sorted_seal(dict(expected), "archiveFingerprintSha256")[
        "archiveFingerprintSha256"]
    matches_body = expected["archiveFingerprintSha256"] == recomputed_expected
    matches_current = expected == current
    verified = matches_body and matches_current
    receipt = {
        "schema": "quorvane.locked_ai_research_program_archive_verification.v1",
        "engine": "vesk_recompute_locked_ai_research_program_archive_v1",
        "status": "verified" if verified else "identity_mismatch",
        "verified": verified,
        "safeToRenderRedactedArchive": verified,
        "expectedArchiveFingerprintSha256": expected["archiveFingerprintSha256"],
        "recomputedExpectedArchiveFingerprintSha256": recomputed_expected,
        "currentArchiveFingerprintSha256": current["archiveFingerprintSha256"],
        "expectedArchiveFingerprintMatchesBody": matches_body,
        "archiveMatchesCurrentStore": matches_current,
        "archiveStatus": expected["status"],
        "programCount": expected["programCount"],
        "verifiedProgramCount": expected["verifiedProgramCount"],
        "blockedProgramCount": expected["blockedProgramCount"],
    }
    receipt.update(flags(SIDE_EFFECT_KEYS, ("readsInputFiles",)))
    return sorted_seal(receipt, "receiptFingerprintSha256")


# ---------------------------------------------------------------------------
# The response envelope and the request files.
# ---------------------------------------------------------------------------

CAPABILITIES = {
    "engine": "vesk_locked_ai_research_program_authority_compiler_v1",
    "operations": ["archive", "verify_archive", "compile", "verify"],
    "maxDesigns": 8,
    "maxBranches": 32,
    "programIdOnly": True,
    "callerSuppliedReturnsAllowed": False,
    "callerSuppliedBranchesAllowed": False,
    "callerSuppliedDatasetAllowed": False,
    "holdoutSelectionAllowed": False,
    "crossDesignPerformanceRankingAllowed": False,
}


def envelope(operation, payload):
    """The success envelope as written: compact, the keys of every object in
    byte order, no newline at the end."""
    reads_input_files = operation != "capabilities"
    return sorted_text({
        "schema": "quorvane.locked_ai_research_program_compiler_cli_response.v1",
        "ok": True,
        "operation": operation,
        "standalone": True,
        "liveEvidenceBound": True,
        "trainingOnly": True,
        "payload": payload,
        "sideEffects": flags(SIDE_EFFECT_KEYS, ("readsInputFiles",) if reads_input_files else ()),
    })


def request(operation, **fields):
    """A request as compact JSON: operation first, then the given fields; a
    record handed back is written as the response wrote it, keys sorted."""
    members = [json_string("operation") + ":" + json_string(operation)]
    members += [json_string(key) + ":" + sorted_text(value).decode("utf-8")
                for key, value in fields.items()]
    return utf8("{" + ",".join(members) + "}")


# ---------------------------------------------------------------------------
# The cases.
# ---------------------------------------------------------------------------

# The data folder a case runs on.
NO_FOLDER = "none"          # no data folder is read; the variable may be unset
GOLDEN = "golden"           # a copy of folder/
MISSING = "missing"         # an absolute path that names nothing
WITHOUT = "golden-without:"  # a copy of folder/ less the file named after the colon

# The trace of RUN-B-055, the measured branch breakout-55 of Program 2.
DELETED_TRACE = derive.TRACE_FOLDER + "/" + sha256_hex(b"RUN-B-055") + ".json"

EXPECTED_STATUSES = {"p1": "complete_accounting_partial_dependence",
                     "p2": "complete_all_declared_trials_measured"}

CASES_HEADER = """\
# The expected responses on the golden data folder, derived by derive_responses.py;
# do not edit by hand.
#
# One case a line: the case name, the request file, the data folder, the expected
# standard output file (files beside this one). Run the program with the request on
# standard input and QUORVANE_APP_LOCAL_DATA_DIR set as the data folder column says;
# standard output must equal the expected file byte for byte.
#   none                    no data folder is read (the variable may be left unset)
#   golden                  a copy of testdata/golden-data-folder/folder
#   missing                 an absolute path that names no file or folder
#   golden-without:<file>   a copy of the golden folder with <file> (relative to it) deleted
"""


def derive_cases(golden, program_names):
    """The cases in order: (name, request bytes, data folder, stdout bytes).
    program_names maps each Program ID to its name in the description."""
    cases = [("capabilities", request("capabilities"), NO_FOLDER,
              envelope("capabilities", CAPABILITIES))]
    receipts = {}
    for record in program_records(golden):
        program_id = record["researchProgramId"]
        name = program_names[program_id]
        receipt = compile_locked_program(golden, program_id)
        assert receipt["status"] == EXPECTED_STATUSES[name], (name, receipt["status"])
        receipts[name] = receipt
        cases.append(("compile-" + name, request("compile", researchProgramId=program_id), GOLDEN,
                      envelope("compile", {"receipt": receipt})))
    for name, receipt in sorted(receipts.items()):
        verification = verify_locked_program(golden, receipt)
        assert verification["status"] == "verified" and verification["verified"]
        cases.append(("verify-" + name, request(
            "verify", researchProgramId=receipt["researchProgramId"], expectedReceipt=receipt),
            GOLDEN, envelope("verify", {"verification": verification})))
    edited = copy.deepcopy(receipts["p2"])
    edited["statement"] += " Edited afterwards."
    verification = verify_locked_program(golden, edited)
    assert verification["status"] == "identity_mismatch" and not verification["verified"]
    assert verification["expectedReceiptFingerprintSha256"] == \
        verification["recomputedReceiptFingerprintSha256"]
    cases.append(("verify-p2-statement-edited", request(
        "verify", researchProgramId=edited["researchProgramId"], expectedReceipt=edited),
        GOLDEN, envelope("verify", {"verification": verification})))

    archive = archive_programs(golden)
    assert (archive["status"], archive["programCount"], archive["verifiedProgramCount"]) == (
        "verified", 2, 2)
    cases.append(("archive", request("archive"), GOLDEN, envelope("archive", {"archive": archive})))
    without = archive_programs(golden.without(DELETED_TRACE))
    assert [e["identityStatus"] for e in without["programs"]] == ["verified", "blocked"]
    assert (without["status"], without["blockedProgramCount"]) == ("blocked", 1)
    cases.append(("archive-without-trace", request("archive"), WITHOUT + DELETED_TRACE,
                  envelope("archive", {"archive": without})))
    empty = archive_programs(DataFolder({}))
    assert (empty["status"], empty["programs"]) == ("empty", [])
    cases.append(("archive-missing-folder", request("archive"), MISSING,
                  envelope("archive", {"archive": empty})))

    verification = verify_archive(golden, archive)
    assert verification["status"] == "verified"
    assert verification["expectedArchiveFingerprintSha256"] == \
        verification["recomputedExpectedArchiveFingerprintSha256"] == \
        verification["currentArchiveFingerprintSha256"]
    cases.append(("verify-archive", request("verify_archive", expectedArchive=archive), GOLDEN,
                  envelope("verify_archive", {"verification": verification})))
    edited = copy.deepcopy(archive)
    edited["programs"][0]["status"] = "complete_all_declared_trials_measured"
    verification = verify_archive(golden, edited)
    assert verification["status"] == "identity_mismatch"
    assert not verification["expectedArchiveFingerprintMatchesBody"]
    assert not verification["archiveMatchesCurrentStore"]
    cases.append(("verify-archive-status-edited", request("verify_archive", expectedArchive=edited),
                  GOLDEN, envelope("verify_archive", {"verification": verification})))
    return cases


# ---------------------------------------------------------------------------
# What the rules fix whatever the arithmetic: checked on every output.
# ---------------------------------------------------------------------------

FINGERPRINT_KEY = re.compile(r".*Sha256(AtLock)?$")


def check_fingerprint_fields(value):
    """Every key that names a fingerprint holds 64 lowercase hex digits."""
    if isinstance(value, dict):
        for key, member in value.items():
            if FINGERPRINT_KEY.match(key) and member is not None:
                assert is_lower_sha256(member), (key, member)
            check_fingerprint_fields(member)
    elif isinstance(value, list):
        for member in value:
            check_fingerprint_fields(member)


def check_output(name, stdout):
    text = stdout.decode("utf-8")
    assert not text.endswith("\n") and text.startswith('{"liveEvidenceBound":true,"ok":true,')
    response = json.loads(text)
    assert sorted_text(response) == stdout, name  # the text is its own canonical form
    check_fingerprint_fields(response)
    payload = response["payload"]
    receipts = []
    if "receipt" in payload:
        receipts.append(payload["receipt"])
    if "archive" in payload:
        receipts += [e["receipt"] for e in payload["archive"]["programs"] if e["receipt"]]
    for receipt in receipts:
        assert receipt["programRegisterVerification"]["status"] == "verified"
        assert receipt["programRegister"]["status"] == receipt["status"]
        assert receipt["status"] in EXPECTED_STATUSES.values()


def check_rules():
    """The worked values that the rules give independently of this script's
    data: text lengths, float and decimal text, and estimates."""
    derive.check_text_helpers()
    for text, length, unit in STATED_LENGTHS:
        assert (len(utf8(text)) if unit == "bytes" else len(text)) == length, text[:40]
    capabilities = envelope("capabilities", CAPABILITIES)
    assert len(capabilities) == 788, len(capabilities)
    worked = [  # series, overlap, status, estimate, pairs, average, minimum, maximum
        ([], 3, "insufficient_candidates", None, 0, 0.0, None, None),
        ([[]], 3, "complete", 1.0, 0, 0.0, None, None),
        ([[1.0, 2.0, 4.0, 8.0]] * 2, 3, "complete", 1.0, 1, 1.0, 1.0, 1.0),
        ([[1.0, 2.0, 4.0], [-1.0, -2.0, -4.0]], 3, "complete", 2.0, 1, 0.0, -1.0, -1.0),
        ([[1.0, 1.0, 1.0], [2.0, 3.0, 4.0]], 3, "insufficient_variation", None, 0, 0.0, None, None),
        ([[1.0, 2.0, 3.0, 4.0, 5.0], [1.0, 2.0, 3.0, 4.0, 5.0] + [0.0] * 95], 5, "complete", 1.0,
         1, 1.0, 1.0, 1.0),
    ]
    for series, overlap, status, estimate, pairs, average, minimum, maximum in worked:
        report = compute_effective_trial_count(series, None, overlap)
        assert (report["status"], report["effectiveTrialCount"], report["pairCount"],
                report["averagePositivePairwiseCorrelation"], report["minimumPairwiseCorrelation"],
                report["maximumPairwiseCorrelation"]) == (
            status, estimate, pairs, average, minimum, maximum), series
    assert record_fingerprint([]) == sha256_hex(b"[]")
    assert derive.float_text(round6(-0.0000004)) == "-0.0"
    assert (round_half_away_from_zero(2.5), round_half_away_from_zero(-2.5)) == (3.0, -3.0)
    assert round_half_away_from_zero(0.49999999999999994) == 0.0


def write_expected(cases):
    """Rewrites expected/: the request and stdout files and cases.txt."""
    derive.remove_tree(EXPECTED)
    os.makedirs(EXPECTED)
    lines = [CASES_HEADER]
    for name, request_bytes, data_folder, stdout in cases:
        for suffix, data in ((".request.json", request_bytes), (".stdout", stdout)):
            with open(os.path.join(EXPECTED, name + suffix), "wb") as file:
                file.write(data)
        lines.append("%-30s %-45s %-40s %s\n" % (
            name, name + ".request.json", data_folder, name + ".stdout"))
    with open(os.path.join(EXPECTED, "cases.txt"), "w", encoding="utf-8") as file:
        file.write("".join(lines))


def main():
    check_rules()
    golden = DataFolder(derive.read_tree(FOLDER))
    # The folder must be the one that derive.py derives from the description.
    derived = derive.derive(derive.read_description(os.path.join(HERE, "description.json")))
    assert golden.files == derived.files, "folder/ differs from derive.py's derivation"
    cases = derive_cases(golden, {p.program["researchProgramId"]: p.name
                                  for p in derived.programs})
    for name, _, _, stdout in cases:
        check_output(name, stdout)
    write_expected(cases)
    for name, _, data_folder, stdout in cases:
        print("%-30s %-10s %6d bytes" % (name, data_folder.split(":")[0], len(stdout)))


if __name__ == "__main__":
    main()
