-- The laboratory's four databases in one SQLite file. Object DB.dbo.NAME is
-- stored as DB__NAME (lab, labrack, sop, pelmo).
--
-- Words the laboratory looks up (test groups, status and priority words, lab
-- codes, rack descriptions, stations) compare without regard to case, as on
-- the laboratory's server. Every column has a declared type: the station
-- receives integers, text and date-times by it.
--
-- Status words: READY (test outstanding), PENDING (finished, held for
-- review), DONE. Priority words: NORMAL, RUSH, CRITICAL, URGENT, RETEST.
-- Check states of the screening test: -1 outstanding, 0 done.
-- Reference rows the procedures rely on (test groups, rating limits, test
-- actions) are part of the schema; demo data is in seed.sql.
--
-- A weight column holds a number or null, as the server's numeric columns:
-- text that reads as a number is stored as one, anything else is refused by
-- the constraint weight_is_a_number (answered as the server's conversion
-- error).

------------------------------------------------------------------ pelmo
-- Staff register. Passwords are kept only as an Argon2id hash that holds
-- its salt and cost: pw_hash = hash_password(password), checked with
-- password_matches(pw_hash, password).
CREATE TABLE pelmo__employees (
    emp_num        INTEGER PRIMARY KEY,
    lab_code       TEXT    NOT NULL COLLATE NOCASE,
    first_name     TEXT    NOT NULL,
    last_name      TEXT    NOT NULL,
    job_desc       TEXT,
    func_group     TEXT    COLLATE NOCASE,
    supervisor_id  INTEGER REFERENCES pelmo__employees(emp_num),
    dismissed      TEXT    NOT NULL DEFAULT 'N' COLLATE NOCASE CHECK (dismissed IN ('Y', 'N')),
    is_admin       INTEGER NOT NULL DEFAULT 0,
    pw_hash        TEXT    NOT NULL
);
CREATE INDEX pelmo__employees_lab ON pelmo__employees(lab_code, dismissed);

-- What other systems may read of the register: no password material.
CREATE VIEW pelmo__view_employees AS
SELECT e.emp_num                               AS emp_num,
       e.lab_code                              AS lab_code,
       e.first_name                            AS first_name,
       e.last_name                             AS last_name,
       CAST(e.first_name || ' ' || e.last_name AS TEXT) AS full_name,
       e.job_desc                              AS job_desc,
       e.func_group                            AS func_group,
       e.supervisor_id                         AS supervisor_id,
       e.dismissed                             AS dismissed,
       e.is_admin                              AS is_admin
FROM pelmo__employees e;

------------------------------------------------------------------ sop
-- Work instructions. test_group lists the groups a document applies to,
-- each followed by a semicolon ("SCREEN;VISUAL;").
CREATE TABLE sop__documents (
    DOC_ID      TEXT PRIMARY KEY,
    DOC_TYPE    TEXT,
    Test_Group  TEXT NOT NULL,
    TITLE       TEXT,
    REVISION    INTEGER
);

------------------------------------------------------------------ lab
-- Test groups the laboratory runs; weight_table names the lab__testgroup_*
-- table that takes the sample weight (null: the group weighs nothing).
CREATE TABLE lab__test_groups (
    test_group    TEXT PRIMARY KEY COLLATE NOCASE,
    description   TEXT,
    weight_table  TEXT,
    batch_group   INTEGER NOT NULL DEFAULT 0
);
INSERT INTO lab__test_groups (test_group, description, weight_table, batch_group) VALUES
 ('SCREEN',      'Visual screening',           NULL,          0),
 ('KF',          'Water, Karl Fischer',        'kf',          1),
 ('TAN MAN',     'Total acid number, manual',  'tanman',      0),
 ('TAN Auto',    'Total acid number, auto',    'tanauto',     1),
 ('TBN',         'Total base number',          'tbn',         0),
 ('SPECGRAVITY', 'Specific gravity',           'SpecGravity', 0),
 ('PrtCount',    'Particle count',             NULL,          0);

-- Screening ratings that need an analyst's review before the sample is
-- reported (the test becomes PENDING), and the severe ones that make the
-- sample CRITICAL. Codes not listed are normal findings.
CREATE TABLE lab__rating_limits (
    field   TEXT NOT NULL COLLATE NOCASE,
    code    TEXT NOT NULL,
    severe  INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (field, code)
);
INSERT INTO lab__rating_limits (field, code, severe)
SELECT 'APPEARANCE', code, code = 'GLYCL' FROM
       (SELECT 'LAYRD' AS code UNION ALL SELECT 'MILKY' UNION ALL SELECT 'HAZY' UNION ALL SELECT 'GLYCL');
INSERT INTO lab__rating_limits (field, code, severe)
SELECT 'ODOR', code, 0 FROM
       (SELECT 'AMMON' AS code UNION ALL SELECT 'BURNT' UNION ALL SELECT 'FREON'
        UNION ALL SELECT 'SOLVT' UNION ALL SELECT 'OTHER');
INSERT INTO lab__rating_limits (field, code, severe)
SELECT f.field, c.code, c.code IN ('5.0%', '>10%') FROM
       (SELECT 'H2O_FREE' AS field UNION ALL SELECT 'H2O_EMUL') f,
       (SELECT '0.5%' AS code UNION ALL SELECT '1.0%' UNION ALL SELECT '2.0%'
        UNION ALL SELECT '5.0%' UNION ALL SELECT '>10%') c;
-- Wear metal and debris in quantity point at a failing component.
INSERT INTO lab__rating_limits (field, code, severe)
SELECT f.field, c.code,
       f.field IN ('BABBITT', 'WHITE_METAL', 'DEBRIS') AND c.code IN ('MDHVY', 'HEAVY') FROM
       (SELECT 'DIRT' AS field UNION ALL SELECT 'DEBRIS' UNION ALL SELECT 'SILT'
        UNION ALL SELECT 'PRECIPITATE' UNION ALL SELECT 'BABBITT' UNION ALL SELECT 'WHITE_METAL') f,
       (SELECT 'LTMOD' AS code UNION ALL SELECT 'MODER' UNION ALL SELECT 'MDHVY' UNION ALL SELECT 'HEAVY') c;

-- Test actions a technician may record on a test, and the status the test
-- takes with them.
CREATE TABLE lab__test_actions (
    test_action  TEXT PRIMARY KEY COLLATE NOCASE,
    new_status   TEXT NOT NULL,
    description  TEXT
);
INSERT INTO lab__test_actions (test_action, new_status, description) VALUES
 ('CANCEL',  'DONE',    'Test cancelled'),
 ('NOTEST',  'DONE',    'Not tested: insufficient or unsuitable sample'),
 ('REMOVE',  'DONE',    'Sample removed from the test'),
 ('HOLD',    'PENDING', 'Held for review'),
 ('RESET',   'READY',   'Test opened again');

-- One row per sample. work_order_no is the 8-digit laboratory number
-- written on the bottle. dopicture: 0 no photograph wanted, 1 wanted,
-- 2 already on file.
CREATE TABLE lab__samples (
    lab_id             INTEGER PRIMARY KEY,
    lab_code           TEXT    NOT NULL COLLATE NOCASE,
    work_order_no      TEXT    NOT NULL UNIQUE COLLATE NOCASE,
    component_code     TEXT    NOT NULL,
    customer           TEXT,
    received_datetime  DATETIME,
    dopicture          INTEGER NOT NULL DEFAULT 0
);

-- One row per test run of a sample: the test's status, priority and, for
-- weighed groups, the target and the entered weight.
CREATE TABLE lab__lab_tracking (
    lab_id          INTEGER NOT NULL REFERENCES lab__samples(lab_id),
    test_group      TEXT    NOT NULL COLLATE NOCASE,
    run_no          INTEGER NOT NULL DEFAULT 1,
    status          TEXT    NOT NULL DEFAULT 'READY' COLLATE NOCASE,
    priority        TEXT    NOT NULL DEFAULT 'NORMAL' COLLATE NOCASE,
    desired_weight  TEXT,
    weight          REAL CONSTRAINT weight_is_a_number CHECK (typeof(weight) IN ('integer', 'real', 'null')),
    test_class      TEXT,
    test_action     TEXT,
    comments        TEXT,
    emp_num         INTEGER,
    date_inserted   DATETIME,
    date_completed  DATETIME,
    PRIMARY KEY (lab_id, test_group, run_no)
);
-- The index of the outstanding tests is in outstanding_work.sql.

-- Screening results of one run: the ten rating codes and the three check
-- states (visual, water spot, photograph), 16-bit integers as on the
-- laboratory's server.
CREATE TABLE lab__testgroup_screen (
    lab_id          INTEGER NOT NULL,
    run_no          INTEGER NOT NULL DEFAULT 1,
    APPEARANCE      TEXT,
    ODOR            TEXT,
    H2O_FREE        TEXT,
    H2O_EMUL        TEXT,
    DIRT            TEXT,
    DEBRIS          TEXT,
    SILT            TEXT,
    PRECIPITATE     TEXT,
    BABBITT         TEXT,
    WHITE_METAL     TEXT,
    STATUS_VISUAL   SMALLINT NOT NULL DEFAULT -1,
    STATUS_SPAT     SMALLINT NOT NULL DEFAULT -1,
    STATUS_IMAGE    SMALLINT NOT NULL DEFAULT -1,
    COMPLETED       TEXT    NOT NULL DEFAULT 'N',
    emp_num         INTEGER,
    date_updated    DATETIME,
    date_completed  DATETIME,
    PRIMARY KEY (lab_id, run_no)
);

-- Result tables of the weighed test groups.
CREATE TABLE lab__testgroup_kf (
    lab_id          INTEGER NOT NULL,
    run_no          INTEGER NOT NULL DEFAULT 1,
    weight          REAL CONSTRAINT weight_is_a_number CHECK (typeof(weight) IN ('integer', 'real', 'null')),
    result          REAL,
    emp_num         INTEGER,
    date_completed  DATETIME,
    PRIMARY KEY (lab_id, run_no)
);
CREATE TABLE lab__testgroup_tanman (
    lab_id          INTEGER NOT NULL,
    run_no          INTEGER NOT NULL DEFAULT 1,
    weight          REAL CONSTRAINT weight_is_a_number CHECK (typeof(weight) IN ('integer', 'real', 'null')),
    result          REAL,
    emp_num         INTEGER,
    date_completed  DATETIME,
    PRIMARY KEY (lab_id, run_no)
);
CREATE TABLE lab__testgroup_tanauto (
    lab_id          INTEGER NOT NULL,
    run_no          INTEGER NOT NULL DEFAULT 1,
    weight          REAL CONSTRAINT weight_is_a_number CHECK (typeof(weight) IN ('integer', 'real', 'null')),
    result          REAL,
    emp_num         INTEGER,
    date_completed  DATETIME,
    PRIMARY KEY (lab_id, run_no)
);
CREATE TABLE lab__testgroup_tbn (
    lab_id          INTEGER NOT NULL,
    run_no          INTEGER NOT NULL DEFAULT 1,
    weight          REAL CONSTRAINT weight_is_a_number CHECK (typeof(weight) IN ('integer', 'real', 'null')),
    result          REAL,
    emp_num         INTEGER,
    date_completed  DATETIME,
    PRIMARY KEY (lab_id, run_no)
);
CREATE TABLE lab__testgroup_SpecGravity (
    lab_id          INTEGER NOT NULL,
    run_no          INTEGER NOT NULL DEFAULT 1,
    weight          REAL CONSTRAINT weight_is_a_number CHECK (typeof(weight) IN ('integer', 'real', 'null')),
    result          REAL,
    emp_num         INTEGER,
    date_completed  DATETIME,
    PRIMARY KEY (lab_id, run_no)
);

-- Particle counts (ISO 4406 method), per run.
CREATE TABLE lab__testgroup_prtcount (
    lab_id          INTEGER NOT NULL,
    run_no          INTEGER NOT NULL DEFAULT 1,
    instrument_id   TEXT,
    file_name       TEXT,
    method          TEXT,
    sample_volume   REAL,
    factor_volume   REAL,
    pc2m            REAL,
    pc5m            REAL,
    pc15m           REAL,
    pc25m           REAL,
    pc50m           REAL,
    pc100m          REAL,
    pc200m          REAL,
    emp_num         INTEGER,
    date_completed  DATETIME,
    PRIMARY KEY (lab_id, run_no)
);

------------------------------------------------------------------ labrack
-- Racks of 20 places. A rack serves one test group. curr_user and
-- curr_station name the technician and station that hold it (null: free).
CREATE TABLE labrack__racks (
    rack_id              INTEGER PRIMARY KEY,
    rack_desc            TEXT    NOT NULL UNIQUE COLLATE NOCASE,
    lab_code             TEXT    NOT NULL COLLATE NOCASE,
    test_group           TEXT    NOT NULL COLLATE NOCASE,
    current_rack_status  TEXT    NOT NULL DEFAULT 'AVAILABLE',
    curr_user            INTEGER,
    curr_station         TEXT    COLLATE NOCASE,
    date_acquired        DATETIME,
    date_created         DATETIME
);

-- The sample in each place of a rack; position counts from 1.
CREATE TABLE labrack__rack_positions (
    rack_id   INTEGER NOT NULL REFERENCES labrack__racks(rack_id),
    position  INTEGER NOT NULL,
    lab_id    INTEGER NOT NULL REFERENCES lab__samples(lab_id),
    PRIMARY KEY (rack_id, position)
);
CREATE INDEX labrack__rack_positions_sample ON labrack__rack_positions(lab_id);

-- Laboratory instruments that take batches.
CREATE TABLE labrack__instruments (
    instrument_id  TEXT PRIMARY KEY COLLATE NOCASE,
    test_group     TEXT NOT NULL COLLATE NOCASE,
    description    TEXT,
    status         TEXT NOT NULL DEFAULT 'ON',
    export_dir     TEXT
);

-- The outstanding tests (the view labrack__outstanding_tests) and the
-- counts kept of them are in outstanding_work.sql, run after this file.

-- Instrument batches: open while fileName and Date_Completed are null.
CREATE TABLE labrack__instrument_batch_log (
    batch_id        INTEGER PRIMARY KEY,
    batch_name      TEXT    NOT NULL UNIQUE,
    instrument_id   TEXT    NOT NULL COLLATE NOCASE,
    test_group      TEXT    NOT NULL COLLATE NOCASE,
    lab_code        TEXT    NOT NULL COLLATE NOCASE,
    sample_count    INTEGER NOT NULL DEFAULT 0,
    export_dir      TEXT,
    fileName        TEXT,
    Date_Created    DATETIME,
    Date_Updated    DATETIME,
    Date_Completed  DATETIME
);

CREATE TABLE labrack__instrument_batch_samples (
    batch_id     INTEGER NOT NULL REFERENCES labrack__instrument_batch_log(batch_id),
    position     INTEGER NOT NULL,
    sample_id    TEXT,
    sample_type  TEXT,
    weight       REAL CONSTRAINT weight_is_a_number CHECK (typeof(weight) IN ('integer', 'real', 'null')),
    emp_num      INTEGER,
    PRIMARY KEY (batch_id, position)
);
-- Whether a sample is in a batch already.
CREATE INDEX labrack__instrument_batch_samples_sample ON labrack__instrument_batch_samples(sample_id);
